/*
 * Computes SHA-256 incrementally through an OpenSSL digest context held in State. The constructor
 * initialises that context, Update feeds it bytes, and Hex reads the digest as lowercase hex
 * without ending the running hash. NormalizedSha256Text trims surrounding whitespace from a digest
 * text and lowercases it, so it can be compared with Hex's output.
 */
#include "Sha256.h"

#include <cctype>
#include <new>

#include <openssl/evp.h>

namespace {

constexpr size_t kDigestBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

// OpenSSL's digest uses the processor's SHA instructions where there are some: about
// four times the speed of a portable one, which a 1 GiB download notices.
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
    // Finalising a copy leaves the original context open, so further Update calls and later Hex
    // calls still work.
    const bool done = copy != nullptr && EVP_MD_CTX_copy_ex(copy, m_state->context) == 1
                      && EVP_DigestFinal_ex(copy, digest, &length) == 1;
    EVP_MD_CTX_free(copy);
    if (!done)
        throw std::bad_alloc();
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: a byte 0x3f becomes "3f", 64 characters for the 32 bytes.
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0xF];
    }
    return hex;
}

std::string NormalizedSha256Text(const char* text)
{
    std::string value(text);
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    size_t first = 0;
    while (first < value.size() && blank(value[first]))
        ++first;
    value.erase(0, first);
    // A text of " AB12" followed by a newline comes out as "ab12".
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}
