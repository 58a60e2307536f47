// A fixture's SHA-256 in hex, from a library other than the one the engine uses
// (libsodium), for the digest tests and the manifests the tests sign.
#pragma once

#include <string>

#include <sodium.h>

inline std::string ReferenceSha256(const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest)
        text += std::string{hex[byte >> 4], hex[byte & 0xF]};
    return text;
}
