/*
 * Returns the build's QUORV_MANIFEST_PUBLIC_KEY_SETTING text, or an empty string when the build
 * defines none.
 */
#include "ManifestKey.h"

#ifndef QUORV_MANIFEST_PUBLIC_KEY_SETTING
#define QUORV_MANIFEST_PUBLIC_KEY_SETTING ""
#endif

std::string ManifestPublicKey()
{
    return QUORV_MANIFEST_PUBLIC_KEY_SETTING;
}
