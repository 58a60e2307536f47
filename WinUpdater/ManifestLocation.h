// Where the manifest comes from: the build's QUORV_MANIFEST_URL setting, or the
// environment variable of the same name when it is set (for tests and the demo;
// never a command-line argument, which other users can read).
#pragma once

#include <string>

// Empty when neither gives a location.
std::string ManifestUrl();
// What a run or a check says when ManifestUrl is empty.
constexpr const char* kNoManifestLocation =
    "No update server is configured: build with -DQUORV_MANIFEST_URL=ftp://... or set QUORV_MANIFEST_URL.";
