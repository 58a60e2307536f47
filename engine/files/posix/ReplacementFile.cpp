#include "ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kReadBackBufferSize = 256 * 1024;
constexpr mode_t kNewFileMode = 0666; // less the umask, as any new file

bool WriteAll(int fd, uint64_t offset, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        data += wrote;
        offset += static_cast<uint64_t>(wrote);
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

// The folder's entry for a renamed file reaches the disk; a file system that cannot sync
// a folder (EINVAL) keeps it as it keeps any other change.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_pending)
        unlink(m_temporary.c_str());
}

std::string ReplacementFile::Reason(const char* what, int error) const
{
    return std::string(what) + " " + m_shownAs + ": " + std::strerror(error);
}

bool ReplacementFile::CheckTarget(std::string& error)
{
    // One look serves twice: here, and for the permission bits Commit keeps.
    struct stat info {};
    if (lstat(m_target.c_str(), &info) != 0)
        return true;
    if (S_ISREG(info.st_mode))
        m_previousMode = static_cast<unsigned>(info.st_mode & 07777);
    else if (S_ISLNK(info.st_mode) && stat(m_target.c_str(), &info) != 0)
        return true; // a link to nothing: the new file takes its place
    if (S_ISDIR(info.st_mode)) {
        error = Reason("Cannot write", EISDIR);
        return false;
    }
    if (access(m_target.c_str(), W_OK) != 0) {
        error = Reason("Cannot write", errno);
        return false;
    }
    return true;
}

// A leftover is reused only as a plain file of this user with no second name: never
// through a link, and never one hard-linked to a file elsewhere.
bool ReplacementFile::OpenLeftover()
{
    const int fd = open(m_temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_leftover = m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool ReplacementFile::Open(bool resume, std::string& error)
{
    if (!CheckTarget(error))
        return false;
    // Most files have no leftover: creating the temporary file is then the only call.
    m_fd = open(m_temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (m_fd >= 0) {
        m_pending = true;
        return true;
    }
    if (errno != EEXIST) {
        error = Reason("Cannot write", errno);
        return false;
    }
    if (resume && OpenLeftover()) {
        m_pending = true;
        return true;
    }
    // Whatever sits at the temporary name goes: a stale file, a link, a fifo. A link is
    // removed itself, not what it points to.
    if (unlink(m_temporary.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        error = Reason("Cannot write", errno);
        return false;
    }
    m_fd = open(m_temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (m_fd < 0) {
        error = Reason("Cannot write", errno);
        return false;
    }
    m_pending = true;
    return true;
}

bool ReplacementFile::Truncate(uint64_t length)
{
    if (m_fd < 0 || !WriteAppended() || ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        return false;
    m_size = std::min(m_size, length);
    return true;
}

bool ReplacementFile::ReadRange(uint64_t length, const std::function<void(const unsigned char*, size_t)>& consume)
{
    if (!WriteAppended())
        return false;
    std::string buffer(kReadBackBufferSize, '\0');
    uint64_t at = 0;
    while (at < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length - at, buffer.size()));
        const ssize_t got = pread(m_fd, &buffer[0], want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        consume(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    return true;
}

bool ReplacementFile::WriteOut(uint64_t offset, const char* data, size_t length)
{
    if (m_fd < 0)
        return false;
    if (!WriteAll(m_fd, offset, data, length)) {
        m_writeError = Reason("Cannot write", errno);
        return false;
    }
    m_size = std::max(m_size, offset + length);
    return true;
}

void ReplacementFile::Keep()
{
    WriteAppended(); // on a refusal, what reached the disk is what a later attempt continues
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_pending = false;
}

void ReplacementFile::Discard()
{
    m_appended.clear();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (m_pending)
        unlink(m_temporary.c_str());
    m_pending = false;
}

bool ReplacementFile::Commit(std::string& error, bool)
{
    // A running program is replaced by the rename as any file: it keeps its old inode.
    if (m_fd < 0) {
        error = Reason("Cannot write", EBADF);
        return false;
    }
    // The last bytes meet a full disk here; the temporary file goes with this object.
    if (!WriteAppended()) {
        error = m_writeError;
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The previous copy's permission bits, if it was a plain file (not through a link).
    if (m_previousMode)
        fchmod(fd, static_cast<mode_t>(*m_previousMode));
    // Flushed, the bytes reach the disk before the name does: a power cut after the
    // rename could otherwise leave the new name on an empty file, the previous copy gone.
    if (m_flush && fsync(fd) != 0) {
        error = Reason("Cannot write", errno);
        close(fd);
        return false;
    }
    if (close(fd) != 0) {
        error = Reason("Cannot write", errno);
        return false;
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = Reason("Cannot replace", errno);
        return false;
    }
    m_pending = false;
    if (m_flush)
        SyncFolderOf(m_target);
    return true;
}

void ReplacementFile::RemoveAside(const std::string& target)
{
    // Only a plain file of ours: unlink removes a link itself, never what it points to.
    unlink(AsidePathFor(target).c_str());
}
