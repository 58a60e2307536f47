#include "DuplicateEntries.h"

#include <iterator>
#include <memory>
#include <unordered_map>

#include "LocalPath.h"

bool SameChecks(const FileEntry& a, const FileEntry& b)
{
    const bool sameReadability =
        a.unreadable == b.unreadable || (a.unreadable && b.unreadable && *a.unreadable == *b.unreadable);
    return a.crc == b.crc && a.size == b.size && a.sha256 == b.sha256 && sameReadability;
}

std::string ConflictReason()
{
    return "the manifest lists it more than once, with different checks";
}

std::string ConflictText(const std::string& path)
{
    return path + " is refused: " + ConflictReason() + ".";
}

MergedEntries MergeDuplicateEntries(std::list<FileEntry>& files, const std::string& installDir,
                                    const std::string& programPath)
{
    MergedEntries merged;
    const auto reason = std::make_shared<const std::string>(ConflictReason());
    // The first entry of each file, by the key the system compares names with; a hash
    // map, so a manifest of a million entries costs one pass.
    std::unordered_map<std::string, FileEntry*> first;
    first.reserve(files.size());
    std::string resolved;
    for (auto it = files.begin(); it != files.end();) {
        if (!ResolveLocalPath(installDir, programPath, it->localpath, it->name, resolved)) {
            ++it;
            continue;
        }
        const auto [place, isNew] = first.emplace(SameFileKey(resolved), &*it);
        if (isNew) {
            ++it;
            continue;
        }
        FileEntry& earlier = *place->second;
        if (!earlier.conflicting && !SameChecks(earlier, *it)) {
            earlier.conflicting = true;
            earlier.unreadable = reason; // so that nothing judges the file by either entry's checks
            ResolveLocalPath(installDir, programPath, earlier.localpath, earlier.name, resolved);
            merged.conflicting.push_back(PathInside(installDir, resolved));
        }
        ++merged.repeats;
        it = files.erase(it);
    }
    return merged;
}
