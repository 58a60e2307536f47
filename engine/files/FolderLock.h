// One update run per installation folder: two runs writing the same files would
// install a mix of both. The lock is the system's (flock on Linux, LockFileEx on
// Windows), so it goes with the process however that ends, kill -9 included. On
// Linux the folder itself is locked (a lock file of ours only where its file system
// cannot lock folders); on Windows a lock file of ours, which stays, empty and hidden.
// Taken by the Updater on the update worker thread, released when the Updater goes.
#pragma once

#include <string>

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result { Locked, Busy, Failed };
    // Busy: another process holds it. Failed, with the reason in error: neither the
    // folder nor a lock file in it can be locked.
    Result Acquire(const std::string& folder, std::string& error);

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};
