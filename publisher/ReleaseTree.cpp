#include "ReleaseTree.h"

#include <algorithm>
#include <filesystem>

#include <fnmatch.h>

namespace fs = std::filesystem;

namespace {

bool Excluded(const std::string& relative, const std::vector<std::string>& excludes)
{
    const std::string last = fs::path(relative).filename().string();
    for (const std::string& pattern : excludes) {
        if (fnmatch(pattern.c_str(), relative.c_str(), 0) == 0 || fnmatch(pattern.c_str(), last.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// A part of a path the updater's manifests cannot carry: a "\" (a separator there)
// or a control character.
bool BadPart(const std::string& part)
{
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool Inside(const fs::path& root, const fs::path& target)
{
    const auto mismatch = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return mismatch.first == root.end();
}

} // namespace

bool ScanRelease(const std::string& rootGiven, const std::vector<std::string>& excludes,
                 const std::vector<std::string>& skip, std::vector<ReleaseFile>& files, std::string& error)
{
    std::error_code failure;
    const fs::path root = fs::canonical(rootGiven, failure);
    if (failure || !fs::is_directory(root)) {
        error = rootGiven + ": not a folder";
        return false;
    }
    std::vector<fs::path> skipped;
    for (const std::string& path : skip)
        skipped.push_back(fs::weakly_canonical(path, failure));

    const std::string rootText = root.string().back() == '/' ? root.string() : root.string() + "/";
    fs::recursive_directory_iterator it(root, fs::directory_options::none, failure);
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        const fs::path& path = it->path();
        const std::string& full = path.native();
        const std::string relative = full.substr(rootText.size()); // below the canonical root
        if (BadPart(full.substr(full.find_last_of('/') + 1))) {
            error = relative + ": a name with a \"\\\" or a control character cannot go into a manifest";
            return false;
        }
        const fs::file_status own = it->symlink_status(failure); // from the folder listing, no call
        if (Excluded(relative, excludes)) {
            if (fs::is_directory(own))
                it.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(own))
            continue;
        if (fs::is_symlink(own)) {
            const fs::path target = fs::canonical(path, failure);
            if (failure || !Inside(root, target)) {
                error = relative + ": a link that points out of the release folder";
                return false;
            }
            if (!fs::is_regular_file(target)) {
                error = relative + ": a link to something that is not a file";
                return false;
            }
        } else if (!fs::is_regular_file(own)) {
            error = relative + ": not a regular file";
            return false;
        }
        // The walk starts at the canonical root, so its paths compare as they stand.
        if (std::find(skipped.begin(), skipped.end(), path) != skipped.end())
            continue;
        ReleaseFile file;
        file.relative = relative;
        file.path = full;
        file.size = it->file_size(failure);
        if (failure) {
            error = relative + ": " + failure.message();
            return false;
        }
        files.push_back(file);
    }
    if (failure) {
        error = rootGiven + ": " + failure.message();
        return false;
    }
    if (files.empty()) {
        error = rootGiven + ": no files to list";
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.relative < b.relative; });
    return true;
}
