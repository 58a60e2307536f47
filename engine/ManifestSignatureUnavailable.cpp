// The Windows build has no Ed25519 yet: no key is valid, so a build with a key
// refuses every manifest (the configuration refuses such a build already).
#include "ManifestSignature.h"

bool DecodeBase64Line(const std::string&, size_t, std::string&)
{
    return false;
}

std::string Base64Line(const std::string&)
{
    return std::string();
}

bool IsPublicKeyText(const std::string&)
{
    return false;
}

bool SignatureMatches(const std::string&, const std::string&, const std::string&)
{
    return false;
}
