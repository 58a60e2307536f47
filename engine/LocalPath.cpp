#include "LocalPath.h"

#include <cctype>
#include <climits>
#include <vector>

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
