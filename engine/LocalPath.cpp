/*
 * Maps a manifest entry's localpath and name to a path under the installation folder and decides
 * whether that path may be touched. ResolveLocalPath normalizes the joined text. It refuses
 * absolute or escaping paths, the updater's own file names and files the running program loads as
 * code. It finds the last by comparing SameFileKey values built with the platform's name folding.
 * CurrentDirectory and RunningProgramPath return paths with "/" between folders. PathInside and
 * CreateMissingFolders work on a path that ResolveLocalPath produced.
 */
#include "LocalPath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include "ReplacementFile.h"

#ifdef _WIN32
#include "WideText.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasDriveLetter(const std::string& path)
{
    // Any letter followed by a colon counts, so "c:x" is caught as well as "C:/x", on every
    // platform.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The path's own reading, one segment at a time: "." and empty segments drop out and
// ".." takes back the segment before it, so "d//x", "./d/x" and "d/e/../x" all name
// "d/x". False when ".." climbs above the start. A trailing separator stays: it names a folder.
bool Normalized(const std::string& path, std::string& normalized)
{
    std::vector<std::string> segments;
    size_t start = 0;
    // Using <= lets the text after the last separator be read as a final segment; it is empty when
    // the path ends in one.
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
    // Example: "d/./" normalizes to "d/", while "./" becomes empty, which ResolveLocalPath refuses
    // as leaving the folder.
    if (!normalized.empty() && IsSeparator(path.back()))
        normalized += '/';
    return true;
}

// relative is compared whole, so these names match only at the top of the installation folder.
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

// True when file (a resolved path) is one that the program at programPath loads as code.
bool IsProgramCode(const std::string& file, const std::string& programPath)
{
    // When the program path has no "/" there is no folder, and nothing counts as program code.
    const size_t slash = programPath.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    const std::string programFolder = programPath.substr(0, slash + 1);
    std::string normalized;
    if (!Normalized(file, normalized))
        return false;
    const std::string key = SameFileKey(normalized);
    // Both sides are normalized and keyed the same way, so on Windows a different case, trailing
    // dots or a stream suffix cannot slip a program file past this check.
    for (const ProgramCodeFile& code : kProgramCode) {
        std::string loaded;
        if (Normalized(programFolder + code.folder + code.name, loaded) && SameFileKey(loaded) == key)
            return true;
    }
    return false;
}

#ifdef _WIN32
// Windows folds letter case in names (beyond ASCII too), so "D/x" and "d/X" are one
// file; its path handling drops a name's trailing dots and spaces ("x." is "x"), and a
// stream suffix names the file it is on ("x::$DATA" is x's content).
std::string SystemNameKey(const std::string& path)
{
    std::string key;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string segment = path.substr(start, end - start);
        // The first segment keeps its colon, which belongs to a drive such as "C:". Later segments
        // lose everything from their first colon onward.
        const size_t colon = start == 0 ? std::string::npos : segment.find(':'); // not a drive's
        if (colon != std::string::npos)
            segment.resize(colon);
        // A segment made only of dots and spaces, such as "..", is kept whole; "x. ." becomes "x".
        if (segment.find_first_not_of(". ") != std::string::npos) {
            while (segment.back() == '.' || segment.back() == ' ')
                segment.pop_back();
        }
        key += segment;
        if (end < path.size())
            key += '/';
        start = end + 1;
    }
    const std::wstring wide = WideText(key);
    const int size = static_cast<int>(wide.size());
    // The first call asks for the needed length and the second fills the buffer. If either fails,
    // the key is used without uppercasing.
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (length <= 0)
        return key;
    std::wstring upper(static_cast<size_t>(length), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, &upper[0], length, nullptr,
                      nullptr, 0) != length)
        return key;
    return Utf8Text(upper);
}

// 0, or the reason path is not a folder that can hold files.
int MakeFolder(const std::string& path)
{
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // An existing non-folder gives ENOTDIR. Creation errors other than an existing folder map to
    // EACCES when access is denied, and to ENOENT otherwise.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return 0;
}
#else
std::string SystemNameKey(const std::string& path)
{
    return path;
}

int MakeFolder(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    // EEXIST after a failed stat is taken as success.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}
#endif

} // namespace

std::string RunningProgramPath()
{
#ifdef _WIN32
    // GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so the
    // buffer doubles until the length comes back smaller.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size()) {
            std::string path = Utf8Text(std::wstring(buffer.data(), length));
            for (char& c : path) {
                if (c == '\\')
                    c = '/';
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminating NUL, so the returned length bounds the string; a failure
    // gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
#endif
}

std::string CurrentDirectory()
{
#ifdef _WIN32
    // With "/" between folders, as every path the engine builds.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    // needed already counts the terminating NUL. A length at or past the buffer size means the
    // directory changed between the two calls.
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size())
        return ".";
    std::string path = Utf8Text(std::wstring(buffer.data(), length));
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
#else
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    return buffer.data();
#endif
}

// The checks run in the order Outside, UpdaterFile, ProgramCode, and refusal gets the first that
// applies. Example: localpath "bin\\" and name "..\\x" join to "bin\\..\\x", which normalizes to
// "x" and resolves to installDir plus "/x". "..\\x" alone is Outside.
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
        // A separator is added only when installDir does not already end in one.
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

// Any value other than the two named ones, None included, gives the Outside text.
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

// Example: installDir "/opt/a" and resolved "/opt/a//d/x" give "d/x". A resolved path that does
// not start with installDir is returned whole.
std::string PathInside(const std::string& installDir, const std::string& resolved)
{
    size_t start = installDir.size();
    if (resolved.compare(0, start, installDir) != 0)
        return resolved;
    while (start < resolved.size() && resolved[start] == '/')
        ++start;
    return resolved.substr(start);
}

// Only the folders before the last "/" are made, never the file's own name, and they are made from
// installDir downward. So "d/e/x" makes installDir/d and then installDir/d/e. error is set only
// when a folder fails.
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
