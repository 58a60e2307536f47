#include "FolderIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

bool FolderIdentity(const std::string& folder, std::string& identity, std::string& error)
{
    // The path as the system resolves it: two spellings of one folder are one folder.
    char* resolved = realpath(folder.c_str(), nullptr);
    struct stat info {};
    if (resolved == nullptr || stat(resolved, &info) != 0) {
        error = std::strerror(errno);
        std::free(resolved);
        return false;
    }
    identity = std::string(resolved) + '\n' + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ' ' +
               std::to_string(static_cast<unsigned long long>(info.st_ino));
    std::free(resolved);
    return true;
}
