// Entries of a manifest that name one local file, as the path rule resolves them
// ("quorv/a.pk3", "quorv//a.pk3" and "./quorv/a.pk3"; on Windows "Quorv/A.pk3" too).
// A repeat that gives the file the same checks as its first entry is dropped, so the
// file is fetched once; one that gives other checks leaves no way to tell which bytes
// are right, so the first entry is marked conflicting (never current, never installed,
// never recorded, its file left as it is) and the repeats are dropped. Called once on a
// parsed manifest, before its list is reduced to the outdated files: by the Updater for
// a run and --check alike, by the publisher's tool where it reads a manifest.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "FileList.h"

struct MergedEntries {
    size_t repeats = 0;                    // entries dropped, as repeats of an earlier one
    std::vector<std::string> conflicting; // inside installDir, "/" between folders, as the manifest shows each
};

// Entries the path rule refuses are left as they are: they are never touched anyway.
MergedEntries MergeDuplicateEntries(std::list<FileEntry>& files, const std::string& installDir,
                                    const std::string& programPath);

// True when two entries hold one file to the same checks: its crc, size, SHA-256 and
// whether (and why) they cannot be read. A block map is only a way to fetch less, and
// the name only where the file is fetched from, so neither counts.
bool SameChecks(const FileEntry& a, const FileEntry& b);

// Why a conflicting entry is not installed, as the end of a sentence about its path.
std::string ConflictReason();
// The line that says so: "quorv/a.pk3 is refused: ...".
std::string ConflictText(const std::string& path);
