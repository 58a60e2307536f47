// The executable's own version block, as Explorer shows it.
#pragma once

#include <string>

// A value of the version block's string table ("ProductName", ...); empty if absent.
std::string VersionValue(const char* key);
