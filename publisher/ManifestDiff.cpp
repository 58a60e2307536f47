#include "ManifestDiff.h"

#include <algorithm>
#include <utility>

#include "FileList.h"
#include "ManifestShape.h"
#include "StatusText.h"

namespace {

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
    replaced.files.clear();
    replaced.files.reserve(before.files.size());
    while (!before.files.empty()) {
        FileEntry& entry = before.files.front();
        std::string path = entry.localpath + entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        replaced.files.push_back({std::move(path), entry.crc, entry.size.value_or(0)});
        before.files.pop_front(); // the list goes as its condensed copy grows
    }
    // Of the entries that give one path, the last counts.
    std::stable_sort(replaced.files.begin(), replaced.files.end(),
                     [](const ReplacedManifest::File& a, const ReplacedManifest::File& b) { return a.path < b.path; });
    auto kept = replaced.files.begin();
    for (auto it = replaced.files.begin(); it != replaced.files.end(); ++it) {
        if (std::next(it) != replaced.files.end() && std::next(it)->path == it->path)
            continue;
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    replaced.files.erase(kept, replaced.files.end());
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
        else if (old->crc != crcs[i] || old->size != files[i].size)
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
