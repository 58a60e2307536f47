/*
 * A QUORV_MANIFEST_URL variable that is set and not empty wins; otherwise the build's setting is
 * used, which is empty when the build gives none.
 */
#include "ManifestLocation.h"

#include <cstdlib>

#ifndef QUORV_MANIFEST_URL_SETTING
#define QUORV_MANIFEST_URL_SETTING ""
#endif

namespace {

constexpr const char* kEnvironmentVariable = "QUORV_MANIFEST_URL";

} // namespace

std::string ManifestUrl()
{
    if (const char* fromEnvironment = std::getenv(kEnvironmentVariable); fromEnvironment != nullptr && *fromEnvironment)
        return fromEnvironment;
    return QUORV_MANIFEST_URL_SETTING;
}
