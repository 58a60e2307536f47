/*
 * POSIX forms of the path helpers: names compare exactly as spelled, a folder is made one level
 * with mkdir, and the program's path and the working folder come from the system.
 */
#include "LocalPath.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "LocalPathPlatform.h"

std::string SystemNameKey(const std::string& path)
{
    return path;
}

int MakeFolder(const std::string& path)
{
    struct stat info {};
    // An existing entry answers without mkdir: 0 for a folder, ENOTDIR for anything else; EEXIST
    // from a race counts as made.
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

std::string RunningProgramPath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

std::string CurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    return buffer.data();
}
