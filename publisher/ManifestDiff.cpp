#include "ManifestDiff.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "DuplicateEntries.h"
#include "FileList.h"
#include "LocalPath.h"
#include "ManifestShape.h"
#include "StatusText.h"

namespace {

// Where the manifest's paths are resolved: any folder will do, only the part inside counts.
constexpr const char* kSomeFolder = "/release";

// Each folder above path ("a/b/c" has "a/b" and "a"), innermost first.
std::vector<std::string> FoldersAbove(const std::string& path)
{
    std::vector<std::string> folders;
    for (size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = path.find_last_of('/', slash - 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

// The first file of paths below each folder that one of the other set's paths names.
template <typename Each>
void EachSwap(const std::unordered_set<std::string>& asFiles, const std::vector<std::string>& paths, Each each)
{
    std::unordered_set<std::string> seen;
    for (const std::string& path : paths) {
        for (const std::string& folder : FoldersAbove(path)) {
            if (asFiles.count(folder) != 0 && seen.insert(folder).second)
                each(folder, path);
        }
    }
}

void ListNames(std::ostream& out, const char* what, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        out << "  " << what << ": " << VisibleText(name) << '\n';
}

} // namespace

bool ReadReplacedManifest(std::string text, ReplacedManifest& replaced)
{
    FileList before;
    ManifestShape shape = ManifestShape::Acceptable;
    if (!before.Parse(std::move(text), nullptr, shape))
        return false;
    replaced.version = std::move(before.version);
    replaced.sequence = std::move(before.sequence);
    replaced.mirrors.assign(before.mirrors.begin(), before.mirrors.end());
    const MergedEntries merged = MergeDuplicateEntries(before.files, kSomeFolder, std::string());
    replaced.repeats = merged.repeats;
    replaced.conflicting = merged.conflicting;
    replaced.files.clear();
    replaced.files.reserve(before.files.size());
    std::string resolved;
    while (!before.files.empty()) {
        FileEntry& entry = before.files.front();
        std::string path = entry.localpath + entry.name;
        if (ResolveLocalPath(kSomeFolder, std::string(), entry.localpath, entry.name, resolved))
            path = PathInside(kSomeFolder, resolved);
        std::replace(path.begin(), path.end(), '\\', '/');
        replaced.files.push_back({std::move(path), entry.crc, entry.size.value_or(0), entry.conflicting});
        before.files.pop_front(); // the list goes as its condensed copy grows
    }
    // Paths the rule refuses may still repeat: of those, the first counts.
    std::stable_sort(replaced.files.begin(), replaced.files.end(),
                     [](const ReplacedManifest::File& a, const ReplacedManifest::File& b) { return a.path < b.path; });
    replaced.files.erase(std::unique(replaced.files.begin(), replaced.files.end(),
                                     [](const ReplacedManifest::File& a, const ReplacedManifest::File& b) {
                                         return a.path == b.path;
                                     }),
                         replaced.files.end());
    return true;
}

void DescribeChanges(const ReplacedManifest& before, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, bool keepDropped, std::ostream& out)
{
    // Both lists are sorted by path: one pass over the two side by side.
    std::vector<std::string> added, changed, removed;
    std::vector<size_t> addedAt; // each added file's place in files
    std::vector<std::pair<uint32_t, uint64_t>> removedContent;
    uint64_t download = 0;
    auto old = before.files.begin();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i].relative;
        for (; old != before.files.end() && old->path < path; ++old) {
            removed.push_back(old->path);
            removedContent.emplace_back(old->crc, old->size);
        }
        if (old == before.files.end() || old->path != path) {
            added.push_back(path);
            addedAt.push_back(i);
        }
        else if (old->conflicting || old->crc != crcs[i] || old->size != files[i].size)
            changed.push_back(path);
        else {
            ++old;
            continue;
        }
        if (old != before.files.end() && old->path == path)
            ++old;
        download += files[i].size;
    }
    for (; old != before.files.end(); ++old) {
        removed.push_back(old->path);
        removedContent.emplace_back(old->crc, old->size);
    }
    // An added file with the content of one the release dropped is moved or renamed:
    // the updater takes it from that old copy and downloads none of it.
    std::sort(removedContent.begin(), removedContent.end());
    size_t taken = 0;
    for (const size_t i : addedAt) {
        if (std::binary_search(removedContent.begin(), removedContent.end(), std::make_pair(crcs[i], files[i].size))) {
            ++taken;
            download -= files[i].size;
        }
    }
    out << "Against the previous manifest: " << added.size() << " added, " << changed.size() << " changed, "
        << removed.size() << " removed; a player downloads " << download << " bytes";
    if (taken > 0)
        out << " (" << (taken == 1 ? "1 file" : std::to_string(taken) + " files")
            << " moved or renamed, taken from the old copy)";
    out << ".\n";
    ListNames(out, "added", added);
    ListNames(out, "changed", changed);
    ListNames(out, "removed", removed);
    if (removed.empty())
        return;
    const std::string lost = removed.size() == 1 ? "the file" : "the " + std::to_string(removed.size()) + " files";
    if (keepDropped)
        out << "Players keep " << lost << " removed (--keep-dropped).\n";
    else
        out << "Players lose " << lost << " removed: their updaters delete each one they did not change "
            << "(--keep-dropped keeps them).\n";
}

std::vector<std::string> FileFolderSwaps(const ReplacedManifest& before, const std::vector<ReleaseFile>& files)
{
    std::unordered_set<std::string> oldFiles, newFiles;
    std::vector<std::string> oldPaths, newPaths;
    for (const ReplacedManifest::File& file : before.files) {
        oldFiles.insert(file.path);
        oldPaths.push_back(file.path);
    }
    for (const ReleaseFile& file : files) {
        newFiles.insert(file.relative);
        newPaths.push_back(file.relative);
    }
    std::vector<std::string> lines;
    EachSwap(oldFiles, newPaths, [&](const std::string& path, const std::string& below) {
        lines.push_back(path + " was a file in the previous manifest and is a folder now (" + below +
                        "): players' updaters have to remove the old file " + path + " before they can install the "
                        "files in it.");
    });
    EachSwap(newFiles, oldPaths, [&](const std::string& path, const std::string& below) {
        lines.push_back(path + " was a folder in the previous manifest (" + below + ") and is a file now: players' "
                        "updaters have to remove the old folder " + path + " before they can install the file.");
    });
    return lines;
}
