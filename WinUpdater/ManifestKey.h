// The publisher's public key that every manifest must be signed with: the build's
// QUORV_MANIFEST_PUBLIC_KEY setting, one base64 line. Empty when the build has none;
// manifests are then taken unsigned. Never read from the environment: whoever could
// set it could hand the updater any release.
#pragma once

#include <string>

// Defined by the program that links the application, so a test build can carry a key of its own.
std::string ManifestPublicKey();
