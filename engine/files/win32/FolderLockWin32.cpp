/*
 * Takes an exclusive, non-waiting lock on a hidden lock file in the installation folder, held
 * until the object is destroyed. The file is opened with full sharing, so other runs can open it
 * and only the byte-range lock decides who holds the folder.
 */
#include "FolderLock.h"

#include <windows.h>

#include "LocalPath.h"
#include "WideText.h"

FolderLock::~FolderLock()
{
    if (m_handle != nullptr)
        CloseHandle(static_cast<HANDLE>(m_handle)); // releases the lock
}

FolderLock::Result FolderLock::Acquire(const std::string& folder, std::string& error)
{
    // A second Acquire on a held lock succeeds without another open.
    if (m_held)
        return Result::Locked;
    const std::wstring path = WidePath(folder + "/" + kLockFileName);
    // OPEN_ALWAYS creates the file on first use and opens the same file afterwards.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "Cannot lock the installation folder: " + SystemErrorText(GetLastError());
        return Result::Failed;
    }
    OVERLAPPED at{};
    // One byte at offset 0 is locked; with LOCKFILE_FAIL_IMMEDIATELY a lock held elsewhere comes
    // back as ERROR_LOCK_VIOLATION, which is reported as Busy rather than Failed.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD reason = GetLastError();
        CloseHandle(file);
        if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING)
            return Result::Busy;
        error = "Cannot lock the installation folder: " + SystemErrorText(reason);
        return Result::Failed;
    }
    m_handle = file;
    m_held = true;
    return Result::Locked;
}
