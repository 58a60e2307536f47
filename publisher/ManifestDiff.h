// What a new manifest changes against the one it replaces: the files added, changed
// and removed, and the bytes a player with the old release will download.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <vector>

#include "ReleaseTree.h"

// oldText is the manifest being replaced; the new one lists files with crcs (in the
// layout's paths inside the installation). False when oldText is not a manifest.
bool DescribeChanges(const std::string& oldText, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, std::ostream& out);
