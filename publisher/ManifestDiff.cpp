#include "ManifestDiff.h"

#include <algorithm>
#include <map>
#include <vector>

#include "FileList.h"
#include "StatusText.h"

namespace {

struct Listed {
    uint32_t crc;
    uint64_t size;
};

// Files by their path in the installation ("/" between folders).
std::map<std::string, Listed> ByPath(const FileList& list)
{
    std::map<std::string, Listed> files;
    for (const FileEntry& entry : list.files) {
        std::string path = entry.localpath + entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        files[path] = Listed{entry.crc, entry.size.value_or(0)};
    }
    return files;
}

void ListNames(std::ostream& out, const char* what, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        out << "  " << what << ": " << VisibleText(name) << '\n';
}

} // namespace

bool DescribeChanges(const std::string& oldText, const std::vector<ReleaseFile>& files,
                     const std::vector<uint32_t>& crcs, bool keepDropped, std::ostream& out)
{
    FileList before;
    if (!before.Parse(oldText.c_str(), nullptr))
        return false;
    const auto old = ByPath(before);
    std::map<std::string, Listed> now;
    for (size_t i = 0; i < files.size(); ++i)
        now[files[i].relative] = Listed{crcs[i], files[i].size};
    std::vector<std::string> added, changed, removed;
    uint64_t download = 0;
    for (const auto& [path, file] : now) {
        const auto found = old.find(path);
        if (found == old.end())
            added.push_back(path);
        else if (found->second.crc != file.crc || found->second.size != file.size)
            changed.push_back(path);
        else
            continue;
        download += file.size;
    }
    for (const auto& entry : old) {
        if (now.count(entry.first) == 0)
            removed.push_back(entry.first);
    }
    out << "Against the previous manifest: " << added.size() << " added, " << changed.size() << " changed, "
        << removed.size() << " removed; a player downloads " << download << " bytes.\n";
    ListNames(out, "added", added);
    ListNames(out, "changed", changed);
    ListNames(out, "removed", removed);
    if (removed.empty())
        return true;
    const std::string lost = removed.size() == 1 ? "the file" : "the " + std::to_string(removed.size()) + " files";
    if (keepDropped)
        out << "Players keep " << lost << " removed (--keep-dropped).\n";
    else
        out << "Players lose " << lost << " removed: their updaters delete each one they did not change "
            << "(--keep-dropped keeps them).\n";
    return true;
}
