#include "LocalPath.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include "LocalPathPlatform.h"
#include "ReplacementFile.h"

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasDriveLetter(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// True when path from its character from on is its own reading already, as nearly
// every path of a manifest or an installation folder is: "/" alone between segments,
// none empty (but after a trailing "/"), "." or "..".
bool AlreadyNormal(const std::string& path, size_t from)
{
    size_t segmentStart = from;
    for (size_t i = from; i <= path.size(); ++i) {
        if (i < path.size() && path[i] == '\\')
            return false;
        if (i < path.size() && path[i] != '/')
            continue;
        const size_t length = i - segmentStart;
        if (length == 0 && (i < path.size() || i == from))
            return false;
        if (path.compare(segmentStart, length, ".") == 0 || path.compare(segmentStart, length, "..") == 0)
            return false;
        segmentStart = i + 1;
    }
    return true;
}

// The path's own reading, one segment at a time: "." and empty segments drop out and
// ".." takes back the segment before it, so "d//x", "./d/x" and "d/e/../x" all name
// "d/x". False when ".." climbs above the start. A trailing separator stays: it names a folder.
bool Normalized(const std::string& path, std::string& normalized)
{
    const size_t from = !path.empty() && path[0] == '/' ? 1 : 0; // a leading "/" drops out below too
    if (AlreadyNormal(path, from)) {
        normalized.assign(path, from, std::string::npos);
        return true;
    }
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return false;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    normalized.clear();
    for (const std::string& segment : segments)
        normalized += (normalized.empty() ? "" : "/") + segment;
    if (!normalized.empty() && IsSeparator(path.back()))
        normalized += '/';
    return true;
}

bool IsOwnFile(const std::string& relative)
{
    return relative == kLockFileName || relative == kStateFileName || relative == kRecordFileName;
}

// A file the program loads as code: a folder relative to the program's own, and a name.
struct ProgramCodeFile {
    const char* folder;
    const char* name;
};
constexpr ProgramCodeFile kProgramCode[] = {
#include "ProgramCode.inc"
};

using CodeKeys = std::vector<std::string>;

// The keys of the files that the program at programPath loads as code. Every entry of
// a run asks with the same path (on the check's threads too), so they are worked out
// once for the path asked about last.
std::shared_ptr<const CodeKeys> ProgramCodeKeys(const std::string& programPath)
{
    static std::mutex mutex;
    static std::string madeFor;                // guarded by mutex
    static std::shared_ptr<const CodeKeys> made; // guarded by mutex
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (made && madeFor == programPath)
            return made;
    }
    auto keys = std::make_shared<CodeKeys>();
    const size_t slash = programPath.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string programFolder = programPath.substr(0, slash + 1);
        for (const ProgramCodeFile& code : kProgramCode) {
            std::string loaded;
            if (Normalized(programFolder + code.folder + code.name, loaded))
                keys->push_back(SameFileKey(loaded));
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    madeFor = programPath;
    made = keys;
    return keys;
}

// True when file (a resolved path) is one that the program at programPath loads as code.
bool IsProgramCode(const std::string& file, const std::string& programPath)
{
    const std::shared_ptr<const CodeKeys> keys = ProgramCodeKeys(programPath);
    std::string normalized;
    if (keys->empty() || !Normalized(file, normalized))
        return false;
    return std::find(keys->begin(), keys->end(), SameFileKey(normalized)) != keys->end();
}

} // namespace

bool ResolveLocalPath(const std::string& installDir, const std::string& programPath, const std::string& localpath,
                      const std::string& name, std::string& resolved, PathRefusal* refusal)
{
    resolved.clear();
    const std::string joined = localpath + name;
    std::string relative;
    PathRefusal verdict = PathRefusal::None;
    if (joined.empty() || IsSeparator(joined[0]) || HasDriveLetter(joined) || !Normalized(joined, relative)
        || relative.empty())
        verdict = PathRefusal::Outside;
    else if (IsOwnFile(relative) || ReplacementFile::IsTemporaryName(relative.substr(relative.find_last_of('/') + 1)))
        verdict = PathRefusal::UpdaterFile;
    std::string joinedPath;
    if (verdict == PathRefusal::None) {
        joinedPath = installDir;
        if (joinedPath.empty() || joinedPath.back() != '/')
            joinedPath += '/';
        joinedPath += relative;
        if (IsProgramCode(joinedPath, programPath))
            verdict = PathRefusal::ProgramCode;
    }
    if (refusal != nullptr)
        *refusal = verdict;
    if (verdict != PathRefusal::None)
        return false;
    resolved = joinedPath;
    return true;
}

std::string RefusalText(const std::string& name, PathRefusal refusal)
{
    if (refusal == PathRefusal::UpdaterFile)
        return name + " is refused: its name is one the updater keeps for its own files.";
    if (refusal == PathRefusal::ProgramCode)
        return name + " is refused: the updater loads that file as code from beside itself.";
    return name + " is refused: its path leaves the installation folder.";
}

std::string SameFileKey(const std::string& resolved)
{
    return SystemNameKey(resolved);
}

std::string PathInside(const std::string& installDir, const std::string& resolved)
{
    size_t start = installDir.size();
    if (resolved.compare(0, start, installDir) != 0)
        return resolved;
    while (start < resolved.size() && resolved[start] == '/')
        ++start;
    return resolved.substr(start);
}

bool CreateMissingFolders(const std::string& installDir, const std::string& resolved, int& error)
{
    const std::string inside = PathInside(installDir, resolved);
    const size_t lastSlash = inside.find_last_of('/');
    if (lastSlash == std::string::npos)
        return true;
    const std::string folders = inside.substr(0, lastSlash);
    std::string path = installDir;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find('/', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string segment = folders.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
            return true; // left to the open, which fails where a folder is missing
        path += "/" + segment;
        error = MakeFolder(path);
        if (error != 0)
            return false;
    }
    return true;
}
