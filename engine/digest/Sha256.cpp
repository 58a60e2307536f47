#include "Sha256.h"

#include <algorithm>
#include <cctype>
#include <new>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t kDigestBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

std::string HexOf(const unsigned char* digest, size_t length)
{
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0xF];
    }
    return hex;
}

} // namespace

#ifdef _WIN32
// The system's own implementation (CNG), which uses the processor's SHA instructions.
struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
    }
};

// Opened once for the process and shared by every hash, as the system allows.
BCRYPT_ALG_HANDLE Sha256Algorithm()
{
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? opened
                                                                                                         : nullptr;
    }();
    return algorithm;
}

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    const BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
    if (algorithm == nullptr
        || !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::bad_alloc();
}

void Sha256::Update(const void* data, size_t length)
{
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (length > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(length, 1u << 30));
        BCryptHashData(m_state->hash, bytes, piece, 0);
        bytes += piece;
        length -= piece;
    }
}

std::string Sha256::Hex() const
{
    unsigned char digest[kDigestBytes];
    BCRYPT_HASH_HANDLE copy = nullptr;
    const bool done = BCRYPT_SUCCESS(BCryptDuplicateHash(m_state->hash, &copy, nullptr, 0, 0))
                      && BCRYPT_SUCCESS(BCryptFinishHash(copy, digest, kDigestBytes, 0));
    if (copy != nullptr)
        BCryptDestroyHash(copy);
    if (!done)
        throw std::bad_alloc();
    return HexOf(digest, kDigestBytes);
}
#else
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
#endif

Sha256::~Sha256() = default;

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
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}
