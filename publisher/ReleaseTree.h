// The files of a release folder, as a manifest lists them: every regular file below
// the root (a link to a file inside the tree counts as that file), sorted by their
// path inside it; the block maps that make writes beside big files are not release
// files. Refuses what the updater could not install, saying which path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReleaseFile {
    std::string relative; // "/" between folders
    std::string path;     // to read it by
    uint64_t size = 0;    // filled in when the file is read
};

// excludes are shell patterns matched against a path inside the tree and against its
// last part; a matching folder is skipped whole. skip names files (absolute paths)
// that are never listed, such as the manifest being written.
bool ScanRelease(const std::string& root, const std::vector<std::string>& excludes,
                 const std::vector<std::string>& skip, std::vector<ReleaseFile>& files, std::string& error);
