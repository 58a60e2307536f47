/*
 * Computes SHA-256 through Windows CNG. One algorithm handle is opened lazily for the process, and
 * each Sha256 gets its own hash object. Bytes are fed in pieces that a ULONG can carry, and the
 * digest is read by finishing a duplicate.
 */
#include "Sha256.h"

#include <algorithm>
#include <new>

#include <windows.h>
#include <bcrypt.h>

#include "Sha256Platform.h"

// The system's own implementation (CNG), which uses the processor's SHA instructions.
struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
    }
};

namespace {

// Opened once for the process and shared by every hash, as the system allows.
BCRYPT_ALG_HANDLE Sha256Algorithm()
{
    // A function-local static is set once, and thread-safely. A failed open stays null, so every
    // later constructor throws bad_alloc.
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? opened
                                                                                                         : nullptr;
    }();
    return algorithm;
}

} // namespace

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    const BCRYPT_ALG_HANDLE algorithm = Sha256Algorithm();
    if (algorithm == nullptr
        || !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0)))
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t length)
{
    // BCryptHashData takes a non-const PUCHAR, hence the const_cast.
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (length > 0) {
        // A piece of at most 2^30 bytes fits in a ULONG, so a 3 GiB buffer goes in three calls.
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
    // Finishing a duplicate leaves the original open for more Update calls.
    const bool done = BCRYPT_SUCCESS(BCryptDuplicateHash(m_state->hash, &copy, nullptr, 0, 0))
                      && BCRYPT_SUCCESS(BCryptFinishHash(copy, digest, kDigestBytes, 0));
    if (copy != nullptr)
        BCryptDestroyHash(copy);
    if (!done)
        throw std::bad_alloc();
    return HexOf(digest, kDigestBytes);
}
