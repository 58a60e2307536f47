// What a new manifest changes against the one it replaces: the files added, changed
// and removed, the bytes a player with the old release will download, and the files
// players' updaters will remove.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <vector>

#include "ReleaseTree.h"

// oldText is the manifest being replaced; the new one lists files with crcs (in the
// layout's paths inside the installation). The files it no longer lists are the ones
// players lose, unless keepDropped (the release keeps them). False when oldText is not
// a manifest.
bool DescribeChanges(const std::string& oldText, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, bool keepDropped, std::ostream& out);
