// The Windows form of ReplacementFile: wide-character calls on "\\?\" paths, the
// temporary file opened without following a link or junction, and the replacement
// by MoveFileExW, since a rename does not replace an existing file there.
#include "ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "WideText.h"

namespace {

constexpr size_t kReadBackBufferSize = 256 * 1024;

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// The line for a failed system call, in the system's own words.
std::string SystemReason(const char* what, const std::string& shownAs)
{
    return std::string(what) + " " + shownAs + ": " + SystemErrorText(GetLastError());
}

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    if (m_handle != nullptr)
        CloseHandle(AsHandle(m_handle));
    if (m_pending)
        DeleteFileW(WidePath(m_temporary).c_str());
}

std::string ReplacementFile::Reason(const char* what, int error) const
{
    return std::string(what) + " " + m_shownAs + ": " + std::strerror(error);
}

bool ReplacementFile::CheckTarget(std::string& error)
{
    const DWORD attributes = GetFileAttributesW(WidePath(m_target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = Reason("Cannot write", EISDIR);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        error = Reason("Cannot write", EACCES);
        return false;
    }
    return true;
}

// A leftover is reused only as a plain file with no second name: never a link or
// junction, and never one hard-linked to a file elsewhere.
bool ReplacementFile::OpenLeftover()
{
    const HANDLE file = CreateFileW(WidePath(m_temporary).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
        || info.nNumberOfLinks != 1) {
        CloseHandle(file);
        return false;
    }
    m_handle = file;
    m_leftover = m_size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool ReplacementFile::Open(bool resume, std::string& error)
{
    if (!CheckTarget(error))
        return false;
    if (resume && OpenLeftover()) {
        m_pending = true;
        return true;
    }
    // Whatever sits at the temporary name goes; a link or junction is removed itself,
    // not what it points to.
    const std::wstring temporary = WidePath(m_temporary);
    if (!DeleteFileW(temporary.c_str()))
        RemoveDirectoryW(temporary.c_str());
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemReason("Cannot write", m_shownAs);
        return false;
    }
    m_handle = file;
    m_pending = true;
    return true;
}

bool ReplacementFile::Truncate(uint64_t length)
{
    if (m_handle == nullptr || !WriteAppended())
        return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFileInformationByHandle(AsHandle(m_handle), FileEndOfFileInfo, &end, sizeof end))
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
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(length - at, buffer.size()));
        OVERLAPPED place = At(at);
        DWORD got = 0;
        if (!ReadFile(AsHandle(m_handle), &buffer[0], want, &got, &place) || got == 0)
            return false;
        consume(reinterpret_cast<const unsigned char*>(buffer.data()), got);
        at += got;
    }
    return true;
}

bool ReplacementFile::WriteOut(uint64_t offset, const char* data, size_t length)
{
    if (m_handle == nullptr)
        return false;
    while (length > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
        OVERLAPPED place = At(offset);
        DWORD wrote = 0;
        if (!WriteFile(AsHandle(m_handle), data, piece, &wrote, &place)) {
            m_writeError = SystemReason("Cannot write", m_shownAs);
            return false;
        }
        if (wrote == 0) {
            SetLastError(ERROR_DISK_FULL);
            m_writeError = SystemReason("Cannot write", m_shownAs);
            return false;
        }
        data += wrote;
        length -= wrote;
        offset += wrote;
        m_size = std::max(m_size, offset);
    }
    return true;
}

void ReplacementFile::Keep()
{
    WriteAppended(); // on a refusal, what reached the disk is what a later attempt continues
    if (m_handle != nullptr)
        CloseHandle(AsHandle(m_handle));
    m_handle = nullptr;
    m_pending = false;
}

void ReplacementFile::Discard()
{
    m_appended.clear();
    if (m_handle != nullptr)
        CloseHandle(AsHandle(m_handle));
    m_handle = nullptr;
    if (m_pending)
        DeleteFileW(WidePath(m_temporary).c_str());
    m_pending = false;
}

bool ReplacementFile::Commit(std::string& error, bool targetRuns)
{
    if (m_handle == nullptr) {
        error = Reason("Cannot write", EBADF);
        return false;
    }
    // The last bytes meet a full disk here; the temporary file goes with this object.
    if (!WriteAppended()) {
        error = m_writeError;
        return false;
    }
    const HANDLE file = AsHandle(m_handle);
    m_handle = nullptr;
    // Flushed, the bytes reach the disk before the name does (the move then writes
    // through): a power cut cannot leave the new name on a file that lost its bytes.
    if (m_flush && !FlushFileBuffers(file)) {
        error = SystemReason("Cannot write", m_shownAs);
        CloseHandle(file);
        return false;
    }
    if (!CloseHandle(file)) {
        error = SystemReason("Cannot write", m_shownAs);
        return false;
    }
    const std::wstring target = WidePath(m_target);
    // A running program may be renamed, not replaced: it goes aside first.
    const std::wstring aside = WidePath(AsidePathFor(m_target));
    if (targetRuns && !MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = SystemReason("Cannot replace", m_shownAs);
        return false;
    }
    // A target that another program holds open is refused here, and stays as it was.
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (m_flush ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(WidePath(m_temporary).c_str(), target.c_str(), move)) {
        error = SystemReason("Cannot replace", m_shownAs);
        if (targetRuns)
            MoveFileExW(aside.c_str(), target.c_str(), 0);
        return false;
    }
    m_pending = false;
    return true;
}

void ReplacementFile::RemoveAside(const std::string& target)
{
    // The program moved aside may still be ending: then it goes at a later start.
    DeleteFileW(WidePath(AsidePathFor(target)).c_str());
}
