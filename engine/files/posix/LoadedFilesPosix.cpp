/*
 * Collects the device-and-inode identities of the running program and of the files mapped into
 * this process, read from /proc/self. A mapped file can add two identities: the one its maps line
 * records and the one a stat of its path gives now. A file is then matched whichever of the two an
 * overlay file system reports. A file whose stat fails is left out.
 */
#include "LoadedFiles.h"

#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// stat follows links, so /proc/self/exe yields the program file itself, not the link.
bool IdentityOfPath(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

} // namespace

LoadedFiles RunningProcessFiles()
{
    LoadedFiles files;
    if (IdentityOfPath("/proc/self/exe", files.program))
        files.modules.insert(files.program);
    // "start-end perms offset major:minor inode path": the device and inode as the
    // mapping holds them, and the path's own (they differ on an overlay file system).
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long long inode = 0;
        // Anonymous mappings such as the heap or stack show inode 0 and add nothing; a line that
        // does not parse is skipped too.
        if (!(fields >> range >> perms >> offset >> device >> inode) || inode == 0)
            continue;
        const size_t colon = device.find(':');
        if (colon != std::string::npos) {
            // The device field is hexadecimal, so "fd:01" gives major 253 and minor 1, which
            // makedev packs into the form st_dev uses.
            const auto major = std::stoul(device.substr(0, colon), nullptr, 16);
            const auto minor = std::stoul(device.substr(colon + 1), nullptr, 16);
            files.modules.insert({static_cast<uint64_t>(makedev(major, minor)), inode});
        }
        // The rest of the line, with leading spaces skipped, is the path; a pseudo name such as
        // [vdso] fails the '/' test and adds only the mapping's own identity.
        std::getline(fields >> std::ws, path);
        FileIdentity identity;
        if (!path.empty() && path[0] == '/' && IdentityOfPath(path, identity))
            files.modules.insert(identity);
    }
    return files;
}
