// Ed25519 signatures over a manifest's exact bytes, as the publisher's tool writes
// them: the public key and the signature are each one base64 line (standard
// alphabet, with padding). Callable from any thread.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;

// The bytes of a base64 line, blanks around it ignored; false unless it decodes to
// exactly size bytes.
bool DecodeBase64Line(const std::string& text, size_t size, std::string& bytes);
// One base64 line, without its line break.
std::string Base64Line(const std::string& bytes);

// A public key line that can verify anything at all.
bool IsPublicKeyText(const std::string& publicKeyText);
// True only when signatureText is a signature of exactly these bytes by that key.
bool SignatureMatches(const std::string& bytes, const std::string& signatureText, const std::string& publicKeyText);
