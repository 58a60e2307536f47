/*
 * Opens one entry below the installation folder without following a symbolic link anywhere on the
 * way, walking the relative path folder by folder with openat on the last folder's handle. The
 * constructor classifies the entry and keeps its parent folder and, for a file or folder, the
 * entry itself open. Read streams a file's bytes through that handle and reports whether it
 * changed meanwhile. Remove deletes the name only while it still holds the same device and inode.
 */
#include "NoFollowEntry.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


// Owns both descriptors and the last name; the destructor closes whichever descriptors are open.
struct NoFollowEntry::Handles {
    int parent = -1; // the folder that holds the entry
    int fd = -1;     // the entry itself, for a file or folder
    std::string name;
    ~Handles()
    {
        if (fd >= 0)
            close(fd);
        if (parent >= 0)
            close(parent);
    }
};

namespace {

constexpr size_t kReadBytes = 256 * 1024;

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

} // namespace

NoFollowEntry::NoFollowEntry(const std::string& installDir, const std::string& relative)
    : m_handles(std::make_unique<Handles>())
{
    Handles& at = *m_handles;
    // The installation folder itself is where the player put it, a link or not.
    at.parent = open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at.parent < 0) {
        m_kind = Kind::Other;
        return;
    }
    size_t start = 0;
    // Each slash ends one folder name, and empty names are skipped: "a//b/c" walks a, then b, and
    // leaves c as the entry's name.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string folder = relative.substr(start, slash - start);
        start = slash + 1;
        if (folder.empty())
            continue;
        const int next = openat(at.parent, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int reason = errno;
            struct stat info {};
            // O_NOFOLLOW refuses a link, so a second look that does not follow tells a link on the
            // way apart from a folder that is absent or not a folder.
            const bool link = fstatat(at.parent, folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            m_kind = link ? Kind::ThroughLink : reason == ENOENT || reason == ENOTDIR ? Kind::Missing : Kind::Other;
            return;
        }
        close(at.parent);
        at.parent = next;
    }
    at.name = relative.substr(start);
    struct stat info {};
    // The last name is looked at without following, so a link there is reported as Link, never
    // opened.
    if (at.name.empty() || fstatat(at.parent, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        m_kind = errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Other;
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        m_kind = Kind::Link;
        return;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        m_kind = Kind::Other;
        return;
    }
    // O_NONBLOCK: a pipe put there meanwhile does not stall the open; it is refused below.
    at.fd = openat(at.parent, at.name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0));
    // The type is taken again from the open handle, as the entry may have been swapped between the
    // look and the open; ELOOP means a link now sits at the name.
    if (at.fd < 0 || fstat(at.fd, &info) != 0) {
        m_kind = errno == ELOOP ? Kind::Link : Kind::Other;
        return;
    }
    m_kind = S_ISREG(info.st_mode) ? Kind::File : S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
    m_identity = IdentityOf(info);
    m_size = static_cast<uint64_t>(info.st_size);
}

NoFollowEntry::~NoFollowEntry() = default;

bool NoFollowEntry::Read(const FileConsumer& consume, bool& changed)
{
    if (m_kind != Kind::File)
        return false;
    const int fd = m_handles->fd;
    struct stat before {};
    if (fstat(fd, &before) != 0)
        return false;
    std::vector<unsigned char> buffer(kReadBytes);
    uint64_t total = 0;
    for (;;) {
        // pread at the running total reads from the start whatever the handle's offset; 0 bytes
        // ends the loop at end of file.
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        consume(buffer.data(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    struct stat after {};
    // Changed if the byte count or the size before the read differs from the size seen at open, or
    // if size, modification or status-change time moved during the read; a failing fstat counts as
    // changed too.
    changed = total != m_size || static_cast<uint64_t>(before.st_size) != m_size || fstat(fd, &after) != 0 ||
              after.st_size != before.st_size || !SameTime(after.st_mtim, before.st_mtim) ||
              !SameTime(after.st_ctim, before.st_ctim);
    return true;
}

bool NoFollowEntry::Remove(std::string& error)
{
    // Only an entry opened as a file or folder can go; AT_REMOVEDIR succeeds only on an empty
    // folder.
    if (m_kind != Kind::File && m_kind != Kind::Folder) {
        error = std::strerror(EINVAL);
        return false;
    }
    const Handles& at = *m_handles;
    // The name must still hold the file that was read: one put there since stays.
    struct stat now {};
    if (fstatat(at.parent, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!(IdentityOf(now) == m_identity)) {
        error = "it was replaced meanwhile";
        return false;
    }
    if (unlinkat(at.parent, at.name.c_str(), m_kind == Kind::Folder ? AT_REMOVEDIR : 0) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
