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

bool ScanRelease(const std::string& rootText, const std::vector<std::string>& excludes,
                 const std::vector<std::string>& skip, std::vector<ReleaseFile>& files, std::string& error)
{
    std::error_code failure;
    const fs::path root = fs::canonical(rootText, failure);
    if (failure || !fs::is_directory(root)) {
        error = rootText + ": not a folder";
        return false;
    }
    std::vector<fs::path> skipped;
    for (const std::string& path : skip)
        skipped.push_back(fs::weakly_canonical(path, failure));

    fs::recursive_directory_iterator it(root, fs::directory_options::none, failure);
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        const fs::path path = it->path();
        const std::string relative = path.lexically_relative(root).generic_string();
        if (BadPart(path.filename().string())) {
            error = relative + ": a name with a \"\\\" or a control character cannot go into a manifest";
            return false;
        }
        if (Excluded(relative, excludes)) {
            if (it->is_directory(failure) && !it->is_symlink(failure))
                it.disable_recursion_pending();
            continue;
        }
        const fs::file_status own = it->symlink_status(failure);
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
        if (std::find(skipped.begin(), skipped.end(), fs::weakly_canonical(path, failure)) != skipped.end())
            continue;
        ReleaseFile file;
        file.relative = relative;
        file.path = path.string();
        file.size = fs::file_size(path, failure);
        if (failure) {
            error = relative + ": " + failure.message();
            return false;
        }
        files.push_back(file);
    }
    if (failure) {
        error = rootText + ": " + failure.message();
        return false;
    }
    if (files.empty()) {
        error = rootText + ": no files to list";
        return false;
    }
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.relative < b.relative; });
    return true;
}
