// The system's part of the path rule, one file a system (LocalPathPosix.cpp,
// LocalPathWin32.cpp): included by LocalPath's own files only.
#pragma once

#include <string>

// path's spelling as the system compares names, for SameFileKey.
std::string SystemNameKey(const std::string& path);

// 0, or the reason (an errno value) path is not a folder that can hold files.
int MakeFolder(const std::string& path);
