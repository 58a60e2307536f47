#include "LocalPath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

std::string CurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    return buffer.data();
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
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = ENOTDIR;
                return false;
            }
            continue;
        }
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    return true;
}
