#include "LocalPath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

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
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// True when walking the segments never goes above the starting directory.
bool StaysInside(const std::string& path)
{
    long depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0)
                return false;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

#ifdef _WIN32
// 0, or the reason path is not a folder that can hold files.
int MakeFolder(const std::string& path)
{
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return 0;
}
#else
int MakeFolder(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}
#endif

} // namespace

std::string CurrentDirectory()
{
#ifdef _WIN32
    // With "/" between folders, as every path the engine builds.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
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

bool ResolveLocalPath(const std::string& installDir, const std::string& localpath,
                      const std::string& name, std::string& resolved)
{
    resolved.clear();
    std::string relative = localpath + name;
    if (relative.empty() || IsSeparator(relative[0]) || HasDriveLetter(relative) || !StaysInside(relative))
        return false;
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    resolved = installDir;
    if (resolved.empty() || resolved.back() != '/')
        resolved += '/';
    resolved += relative;
    return true;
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
