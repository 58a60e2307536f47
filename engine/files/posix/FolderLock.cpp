#include "FolderLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "LocalPath.h"

namespace {

constexpr mode_t kLockFileMode = 0666; // less the umask: another user's run may lock it too

} // namespace

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        close(m_fd); // releases the lock
}

FolderLock::Result FolderLock::Acquire(const std::string& folder, std::string& error)
{
    if (m_held)
        return Result::Locked;
    // The folder itself carries the lock, so nothing is left in it; where the file
    // system cannot lock a folder (NFS), a lock file of ours does.
    int reason = 0;
    for (const bool onFolder : {true, false}) {
        const int fd = onFolder ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : open((folder + "/" + kLockFileName).c_str(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kLockFileMode);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked == 0) {
            m_fd = fd;
            m_held = true;
            return Result::Locked;
        }
        reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK)
            return Result::Busy;
    }
    error = "Cannot lock the installation folder: " + std::string(std::strerror(reason));
    return Result::Failed;
}
