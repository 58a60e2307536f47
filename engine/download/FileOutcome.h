// What became of one outdated file in an update run, heard once per file that was
// tried: for a script's list of what happened. Called on the thread that runs the
// file pass (the update worker); the texts live only during the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class FileResult {
    Updated, // fetched whole, checked and installed
    Delta,   // rebuilt from the old copy and the ranges it lacked, checked and installed
    Failed,  // no mirror delivered it, or it cannot be written here
    Taken,   // copied, checked, from a file the release dropped (reason: that file's path)
};

struct FileOutcome {
    const std::string& shownAs; // the file's path inside the installation folder
    FileResult result;
    const std::string& reason; // Failed: the last problem said for the file; Taken: the file copied
    // The bytes installed, where the manifest gave no size for them (the record of the
    // release then needs no second look at the file).
    std::optional<uint64_t> learnedSize = std::nullopt;
};

using FileOutcomeCallback = std::function<void(const FileOutcome&)>;
