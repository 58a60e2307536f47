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
// installation as the path rule reads it ("/" between folders), sorted, each path once
// (MergeDuplicateEntries: a file it listed with conflicting checks players' updaters
// refused, so it counts as changed). Only this much is kept: the text and its parsed
// list are gone once it is read.
struct ReplacedManifest {
    struct File {
        std::string path;
        uint32_t crc = 0;
        uint64_t size = 0;
        bool conflicting = false;
    };
    std::string version, sequence;
    std::vector<std::string> mirrors;
    std::vector<File> files;
    // Its entries that repeated a file, and the files it listed with conflicting checks.
    size_t repeats = 0;
    std::vector<std::string> conflicting;
};

// False when text is not a manifest, as the updater reads one. The text goes with the call.
bool ReadReplacedManifest(std::string text, ReplacedManifest& replaced);

// The new manifest lists files (sorted by their paths, as ScanRelease gives them) with
// crcs, in the layout's paths inside the installation. The files it no longer lists are
// the ones players lose, unless keepDropped (the release keeps them).
void DescribeChanges(const ReplacedManifest& before, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, bool keepDropped, std::ostream& out);

// The paths that the manifest before held as a file and the new release's files lie
// below (a file become a folder), or the other way round: a player's updater cannot
// put the new files in place while the old path is there. One line each, for make to
// warn with; files as ScanRelease gives them.
std::vector<std::string> FileFolderSwaps(const ReplacedManifest& before, const std::vector<ReleaseFile>& files);
