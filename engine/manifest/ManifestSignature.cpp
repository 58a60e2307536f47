/*
 * Decodes and encodes single base64 lines with libsodium and checks detached Ed25519 signatures
 * against a base64 public key. Each exported function starts libsodium first, directly or through
 * DecodeBase64Line. SignatureMatches decodes the key and the signature to their exact byte counts
 * through DecodeBase64Line before verifying, so a line of the wrong length or alphabet yields
 * false and never reaches the verifier.
 */
#include "ManifestSignature.h"

#include <cctype>
#include <stdexcept>

#include <sodium.h>

namespace {

constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

void StartSodium()
{
    // Safe to call from every thread, any number of times.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

std::string Trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    // An all-blank text ends with first equal to last and becomes an empty line.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

bool DecodeBase64Line(const std::string& text, size_t size, std::string& bytes)
{
    StartSodium();
    const std::string line = Trimmed(text);
    // One byte of room tells a longer text from one of the right length.
    std::string decoded(size + 1, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, the decoder stops at the first character it cannot take, such
    // as a blank inside the line, and then end falls short of the line's end. A 32-byte key is a
    // 44-character line ending in one "="; a 64-byte signature is 88 characters ending in "==".
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), line.c_str(),
                          line.size(), nullptr, &length, &end, kBase64Variant)
            != 0
        || end != line.c_str() + line.size() || length != size)
        return false;
    decoded.resize(length);
    // bytes is written only on success and keeps its old contents on any refusal.
    bytes = decoded;
    return true;
}

std::string Base64Line(const std::string& bytes)
{
    StartSodium();
    // The encoded length counts a terminating NUL: 32 bytes give 45, cut to 44 characters below.
    std::string line(sodium_base64_ENCODED_LEN(bytes.size(), kBase64Variant), '\0');
    sodium_bin2base64(line.data(), line.size(), Bytes(bytes), bytes.size(), kBase64Variant);
    line.resize(line.size() - 1); // the terminating NUL
    return line;
}

bool IsPublicKeyText(const std::string& publicKeyText)
{
    std::string key;
    return DecodeBase64Line(publicKeyText, kPublicKeyBytes, key);
}

bool SignatureMatches(const std::string& bytes, const std::string& signatureText, const std::string& publicKeyText)
{
    std::string key, signature;
    if (!DecodeBase64Line(publicKeyText, kPublicKeyBytes, key)
        || !DecodeBase64Line(signatureText, kSignatureBytes, signature))
        return false;
    // Only a zero result means the signature holds over exactly these bytes.
    return crypto_sign_verify_detached(Bytes(signature), Bytes(bytes), bytes.size(), Bytes(key)) == 0;
}
