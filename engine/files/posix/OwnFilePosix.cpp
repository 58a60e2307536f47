/*
 * Reads a file through a buffer, refusing links and anything but a regular file, and writes
 * private files as a whole. Open classifies the path and keeps a descriptor only for a regular
 * file. Fill then refills the buffer and resets the m_at and m_end window, and Rewind starts over
 * from byte 0. PublishPrivateFile writes the bytes to a fresh temporary file beside the target and
 * syncs them. It then gives them the final name and syncs the folder.
 */
#include "OwnFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // The folder to sync: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would repeat without end; it is reported as ENOSPC so the caller's
        // message has a reason.
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

OwnFile::~OwnFile()
{
    Close();
}

void OwnFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

OwnFile::Kind OwnFile::Open(const std::string& path)
{
    // Any earlier descriptor is released and the window emptied, so one object can open files in
    // turn.
    Close();
    m_at = m_end = 0;
    // O_NONBLOCK keeps a fifo at the path from stalling the open; it is then refused as Other.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_error = std::strerror(error);
        // ELOOP is O_NOFOLLOW's answer for a link, a dangling one included.
        return m_kind = error == ENOENT ? Kind::Missing : error == ELOOP ? Kind::Link : Kind::Unreadable;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        m_error = std::strerror(errno);
        close(fd);
        return m_kind = Kind::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return m_kind = S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
    }
    m_fd = fd;
    return m_kind = Kind::Regular;
}

long long OwnFile::Fill()
{
    if (m_fd < 0)
        return -1;
    m_buffer.resize(kBufferBytes);
    for (;;) {
        const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = std::strerror(errno);
            m_kind = Kind::Unreadable;
            return -1;
        }
        // The window becomes [0, got): a return of 0 marks end of file, while -1 is an error that
        // also marks the file Unreadable.
        m_at = 0;
        m_end = static_cast<size_t>(got);
        return got;
    }
}

bool OwnFile::Rewind()
{
    m_at = m_end = 0;
    return m_fd >= 0 && lseek(m_fd, 0, SEEK_SET) == 0;
}

bool PublishPrivateFile(const std::string& path, const std::string& bytes, bool replace, std::string& error)
{
    std::string temporary = path + ".XXXXXX";
    // mkstemp makes the file 0600, never through a link, under a name no other run takes.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // errno is taken right after the write or fsync; a close failure replaces it only when the
    // bytes were otherwise written.
    bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    int reason = errno;
    if (close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    bool placed = false;
    if (written) {
        // link never replaces: a file another run made meanwhile stays, and is the one read.
        placed = !replace && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
        // A file system without hard links (FAT) takes the rename, which replaces.
        if (!placed && (replace || errno == EPERM || errno == EOPNOTSUPP))
            placed = rename(temporary.c_str(), path.c_str()) == 0;
        // reason keeps the errno of the last placing call for the message.
        reason = errno;
    }
    // The temporary name goes in every case: after link the file lives on under path, after rename
    // it is already gone, and on failure it is dropped.
    unlink(temporary.c_str());
    if (!placed) {
        error = "Cannot write " + path + ": " + std::strerror(reason);
        return false;
    }
    // Syncing the folder makes the new name durable; if the folder cannot be opened, nothing is
    // reported, as the file is already in place.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
