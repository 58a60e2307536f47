// The publisher's key pair and the signature of a manifest. keygen writes
// quorv.key (the secret key, one base64 line, readable by its owner only) and
// quorv.pub (the public key, one base64 line: the value the updater is built with);
// make --sign signs a manifest's exact bytes with the secret key.
#pragma once

#include <string>

constexpr const char* kSecretKeyFile = "quorv.key";
constexpr const char* kPublicKeyFile = "quorv.pub";

// Makes dir when it is missing; never replaces an existing key, which would strand
// every updater built with its public half. publicKeyText receives that line.
bool GenerateKeyPair(const std::string& dir, std::string& publicKeyText, std::string& error);

// True when text (a file's whole content) is a secret key as keygen writes it: one
// base64 line of an Ed25519 secret key whose second half is the public key of its
// first. Files with a name of their own choosing are known by this, wherever they are.
bool IsSecretKeyText(const std::string& text);
// The longest file that can hold one.
constexpr size_t kSecretKeyFileLimit = 256;

// The base64 line of the detached signature of text, by the secret key in keyFile.
bool SignText(const std::string& text, const std::string& keyFile, std::string& signatureLine, std::string& error);
