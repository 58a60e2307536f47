/*
 * Lists a release folder's files by walking it from its canonical root, one folder listing at a
 * time. It stops at the first entry the updater could not install and puts the reason in the
 * caller's error. ScanRelease builds a Walk holding the root, the patterns, the skipped paths and
 * the output. WalkFolder fills it depth first, taking each folder's files before its subfolders,
 * and the result is then sorted by the path inside the release. A failure anywhere stops the walk
 * and leaves in files whatever was listed before it.
 */
#include "ReleaseTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "BlockMap.h"
#include "UrlName.h"

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsBlockMapName(const std::string& name)
{
    // A leftover ".quorv-part" of a map is left out as well as the map itself.
    return EndsWith(name, kBlockMapSuffix) || EndsWith(name, std::string(kBlockMapSuffix) + ".quorv-part");
}

// last is the path's last part, its entry's name.
bool Excluded(const std::string& relative, const std::string& last, const std::vector<std::string>& excludes)
{
    for (const std::string& pattern : excludes) {
        // With "*.log", a file "logs/run.log" is excluded through its last part; with "build", the
        // folder itself matches and is never opened. Without FNM_PATHNAME, "*" also matches "/".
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
    // Whole path parts are compared: root /r/a is not a prefix of /r/ab/x, because "a" and "ab"
    // differ, while /r/a/x is inside it.
    const auto mismatch = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return mismatch.first == root.end();
}

} // namespace

namespace {

// What every level of the walk shares; the members are references, so the caller's files and error
// are written directly.
struct Walk {
    const std::string& rootText; // the canonical root with a "/" after it
    const fs::path& root;
    const std::vector<std::string>& excludes;
    const std::vector<std::string>& skipped; // canonical, as the walk spells its paths
    std::vector<ReleaseFile>& files;
    std::string& error;
};

// One folder's entries, by the types the listing gives (a stat only where it gives
// none), and its subfolders in turn.
bool WalkFolder(Walk& walk, const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        walk.error = folder + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::vector<std::string> subfolders;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = folder + "/" + name;
        // The full path less the root and its "/": with the root /srv/rel, "/srv/rel/bin/x" gives
        // "bin/x".
        const std::string relative = full.substr(walk.rootText.size());
        unsigned char type = entry->d_type;
        // Some file systems give no type in the listing. lstat does not follow a link, so a link
        // is still seen as one. If lstat fails, the type stays unknown and is refused below as not
        // a regular file; sockets and devices become DT_FIFO and are refused the same way.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (lstat(full.c_str(), &info) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
        }
        // Excludes are tried before the name rules, so an excluded entry with a bad name is never
        // refused.
        if (Excluded(relative, name, walk.excludes))
            continue;
        if (BadPart(name)) {
            walk.error = relative + ": a name with a \"\\\" or a control character cannot go into a manifest";
            ok = false;
            break;
        }
        if (const size_t escape = WrittenEscapeAt(name); escape != std::string::npos) {
            walk.error = relative + ": the updater reads \"" + name.substr(escape, 3) +
                         "\" in a name as an escaped character and would ask the mirrors for another file; "
                         "rename it";
            ok = false;
            break;
        }
        // Subfolders are only collected here and are walked after this listing is closed.
        if (type == DT_DIR) {
            subfolders.push_back(full);
            continue;
        }
        if (type == DT_LNK) {
            std::error_code failure;
            const fs::path target = fs::canonical(full, failure);
            // A link is followed to its final target, and one that cannot be resolved counts as
            // pointing out of the folder.
            if (failure || !Inside(walk.root, target)) {
                walk.error = relative + ": a link that points out of the release folder";
                ok = false;
                break;
            }
            if (!fs::is_regular_file(target, failure)) {
                walk.error = relative + ": a link to something that is not a file";
                ok = false;
                break;
            }
        } else if (type != DT_REG) {
            walk.error = relative + ": not a regular file";
            ok = false;
            break;
        }
        // Skipped paths are passed over only after the checks above, so a skipped path that is a
        // link out of the tree is still refused.
        if (std::find(walk.skipped.begin(), walk.skipped.end(), full) != walk.skipped.end())
            continue;
        if (IsBlockMapName(name))
            continue; // written by make itself, beside the file it describes
        // The size stays 0 until the checksum pass reads the file.
        walk.files.push_back(ReleaseFile{relative, full, 0});
    }
    // Each listing is closed before the walk descends, so at most one is open at any time,
    // whatever the depth.
    closedir(listing);
    for (size_t i = 0; ok && i < subfolders.size(); ++i)
        ok = WalkFolder(walk, subfolders[i]);
    return ok;
}

} // namespace

bool ScanRelease(const std::string& rootGiven, const std::vector<std::string>& excludes,
                 const std::vector<std::string>& skip, std::vector<ReleaseFile>& files, std::string& error)
{
    std::error_code failure;
    // The root is resolved to its canonical form, which is what Inside compares each link's
    // canonical target against.
    const fs::path root = fs::canonical(rootGiven, failure);
    if (failure || !fs::is_directory(root)) {
        error = rootGiven + ": not a folder";
        return false;
    }
    std::vector<std::string> skipped;
    // weakly_canonical also handles paths that do not exist yet, such as a first manifest, so they
    // come out spelled like the walk's full paths.
    for (const std::string& path : skip)
        skipped.push_back(fs::weakly_canonical(path, failure).string());
    // For the root "/", the prefix stripped from every path is the single "/".
    const std::string top = root.string() == "/" ? "" : root.string();
    const std::string rootText = top + "/";
    Walk walk{rootText, root, excludes, skipped, files, error};
    if (!WalkFolder(walk, top.empty() ? "/" : top))
        return false;
    if (files.empty()) {
        error = rootGiven + ": no files to list";
        return false;
    }
    // Paths are ordered by byte comparison, so "B" sorts before "a".
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.relative < b.relative; });
    return true;
}
