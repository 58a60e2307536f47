// The manifest a new one replaces, read once, and what the new one changes against it:
// the files added, changed and removed, the bytes a player with the old release will
// download, and the files players' updaters will remove.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ReleaseTree.h"

// What make needs of the manifest it replaces: its version and mirrors for the
// warnings, its sequence for a signed release, and its files by their path in the
// installation ("/" between folders), sorted, each path once (as its last entry gives
// it). Only this much is kept: the text and its parsed list are gone once it is read.
struct ReplacedManifest {
    struct File {
        std::string path;
        uint32_t crc = 0;
        uint64_t size = 0;
    };
    std::string version, sequence;
    std::vector<std::string> mirrors;
    std::vector<File> files;
};

// False when text is not a manifest, as the updater reads one. The text goes with the call.
bool ReadReplacedManifest(std::string text, ReplacedManifest& replaced);

// The new manifest lists files (sorted by their paths, as ScanRelease gives them) with
// crcs, in the layout's paths inside the installation. The files it no longer lists are
// the ones players lose, unless keepDropped (the release keeps them).
void DescribeChanges(const ReplacedManifest& before, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, bool keepDropped, std::ostream& out);
