// The Windows form of OwnFile: the file is opened as itself, never through a link or
// junction (FILE_FLAG_OPEN_REPARSE_POINT), and a folder is opened only to be told apart.
#include "OwnFile.h"

#include <string>

#include "WideText.h"

namespace {

// The most that each Fill reads at once.
constexpr DWORD kBufferBytes = 64 * 1024;

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

OwnFile::~OwnFile()
{
    Close();
}

void OwnFile::Close()
{
    // m_handle is null whenever no file is held, so Close may be called again at any time.
    if (m_handle != nullptr)
        CloseHandle(AsHandle(m_handle));
    m_handle = nullptr;
}

// Opens path as itself and keeps the handle only for a plain disk file; any other kind is
// classified and closed at once, so Fill and Rewind then fail.
OwnFile::Kind OwnFile::Open(const std::string& path)
{
    Close();
    // Clears the buffer window so that bytes of a file read before are not handed out again.
    m_at = m_end = 0;
    // Shares read, write and delete, so others can still write, rename or remove the file while it
    // is held.
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_error = SystemErrorText(error);
        // Only a file or folder that is not found counts as Missing; a denial or any other failure
        // is Unreadable, and m_error says why.
        return m_kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing
                                                                                        : Kind::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        m_error = SystemErrorText(GetLastError());
        CloseHandle(file);
        return m_kind = Kind::Unreadable;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        m_kind = Kind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        m_kind = Kind::Folder;
    else if (GetFileType(file) != FILE_TYPE_DISK)
        m_kind = Kind::Other;
    else
        m_kind = Kind::Regular;
    if (m_kind != Kind::Regular)
        CloseHandle(file);
    else
        m_handle = file;
    return m_kind;
}

// Refills the whole buffer from the current position. It returns 0 at the end of the file, and -1
// for a missing handle or a failed read, which also makes the kind Unreadable.
long long OwnFile::Fill()
{
    if (m_handle == nullptr)
        return -1;
    m_buffer.resize(kBufferBytes);
    DWORD got = 0;
    if (!ReadFile(AsHandle(m_handle), m_buffer.data(), kBufferBytes, &got, nullptr)) {
        m_error = SystemErrorText(GetLastError());
        m_kind = Kind::Unreadable;
        return -1;
    }
    m_at = 0;
    m_end = got;
    return got;
}

// Empties the window and seeks to the start; false when no file is held or the seek fails.
bool OwnFile::Rewind()
{
    m_at = m_end = 0;
    LARGE_INTEGER start{};
    return m_handle != nullptr && SetFilePointerEx(AsHandle(m_handle), start, nullptr, FILE_BEGIN);
}

// Writes bytes under a temporary name beside path, flushes them, then moves the file into place,
// so path never holds only part of the bytes.
bool PublishPrivateFile(const std::string& path, const std::string& bytes, bool replace, std::string& error)
{
    // The folder under %APPDATA% is the user's own already; the name is this run's alone.
    const std::wstring temporary =
        WidePath(path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "Cannot write " + path + ": " + SystemErrorText(GetLastError());
        return false;
    }
    DWORD wrote = 0;
    bool written = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
                   wrote == bytes.size() && FlushFileBuffers(file);
    // Keeps the error of a failed write or flush before CloseHandle can change it; a failed close
    // after a good write reports the close's error instead.
    DWORD reason = GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        reason = GetLastError();
    }
    bool placed = false;
    if (written) {
        // Without replace, an existing path counts as placed: the file already there stays and
        // these bytes are dropped.
        placed = MoveFileExW(temporary.c_str(), WidePath(path).c_str(),
                             (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH) ||
                 (!replace && GetLastError() == ERROR_ALREADY_EXISTS);
        reason = GetLastError();
    }
    // Removes the temporary in every case; after a move it is no longer there and the call simply
    // fails.
    DeleteFileW(temporary.c_str());
    if (!placed) {
        error = "Cannot write " + path + ": " + SystemErrorText(reason);
        return false;
    }
    return true;
}
