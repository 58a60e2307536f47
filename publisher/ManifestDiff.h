// What a new manifest changes against the one it replaces: the files added, changed
// and removed, and the bytes a player with the old release will download.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// Both texts are manifests; false when the old one cannot be read as one.
bool DescribeChanges(const std::string& oldText, const std::string& newText, std::ostream& out);
