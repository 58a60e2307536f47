// The mirror URLs that make writes: each must be one the updater fetches and appends
// file names to, and a new release should not drop mirrors or keep its version
// unnoticed. Called by make before it reads the release.
#pragma once

#include <string>
#include <vector>

#include "ManifestDiff.h"

// Checks one --mirror; adds the "/" that file names need after it (not after a query
// such as dl.php?file=), saying so in note. False with the reason in error.
bool CheckMirrorUrl(std::string& url, std::string& note, std::string& error);

// Warnings against the manifest being replaced: the same version again, and each of its
// mirrors that the new list leaves out.
std::vector<std::string> ReleaseWarnings(const ReplacedManifest& before, const std::string& version,
                                         const std::vector<std::string>& mirrors);
