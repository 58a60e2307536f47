#include "Sha256.h"

#include <new>

#include <openssl/evp.h>

#include "Sha256Platform.h"

// OpenSSL's digest uses the processor's SHA instructions where there are some, far
// faster than a portable one (bench/README.md), which a large download notices.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    if (m_state->context == nullptr || EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t length)
{
    EVP_DigestUpdate(m_state->context, data, length);
}

std::string Sha256::Hex() const
{
    unsigned char digest[kDigestBytes];
    unsigned int length = 0;
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    const bool done = copy != nullptr && EVP_MD_CTX_copy_ex(copy, m_state->context) == 1
                      && EVP_DigestFinal_ex(copy, digest, &length) == 1;
    EVP_MD_CTX_free(copy);
    if (!done)
        throw std::bad_alloc();
    return HexOf(digest, length);
}
