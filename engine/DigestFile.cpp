#include "DigestFile.h"

#include <cerrno>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One fixed buffer for every file: 256 KiB reads stream the page cache about 40%
// faster than 64 KiB ones here and still stay in L2 for the CRC pass.
constexpr size_t kReadBufferSize = 256 * 1024;
// The read-ahead hint pays off for files of several buffers only; below, it is one
// more call a file.
constexpr off_t kSequentialHintFrom = 4 * static_cast<off_t>(kReadBufferSize);

#ifdef _WIN32
// Reads a file on disk into digest; false when it cannot be opened as one (a
// folder, or a device such as CON).
bool ReadDigest(const std::string& path, unsigned char* buffer, const FileConsumer& consume, uint64_t* size, bool* changed)
{
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return false;
    }
    if (size != nullptr)
        *size = static_cast<uint64_t>(length.QuadPart);
    DWORD got = 0;
    uint64_t total = 0;
    while (ReadFile(file, buffer, static_cast<DWORD>(kReadBufferSize), &got, nullptr) && got > 0) {
        consume(buffer, got);
        total += got;
    }
    LARGE_INTEGER after{};
    if (changed != nullptr)
        *changed = total != static_cast<uint64_t>(length.QuadPart) || !GetFileSizeEx(file, &after) ||
                   after.QuadPart != length.QuadPart;
    CloseHandle(file);
    return true;
}
#else
bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ReadDigest(const std::string& path, unsigned char* buffer, const FileConsumer& consume, uint64_t* size, bool* changed)
{
    // O_NONBLOCK keeps a FIFO from stalling the check; it is then refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    if (size != nullptr)
        *size = static_cast<uint64_t>(info.st_size);
    if (info.st_size >= kSequentialHintFrom)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    off_t total = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, kReadBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        consume(buffer, static_cast<size_t>(got));
        total += got;
        // A short read that reached the size is the end: no call to hear it again.
        if (static_cast<size_t>(got) < kReadBufferSize && total >= info.st_size)
            break;
    }
    struct stat after {};
    if (changed != nullptr)
        *changed = total != info.st_size || fstat(fd, &after) != 0 || after.st_size != info.st_size ||
                   !SameTime(after.st_mtim, info.st_mtim) || !SameTime(after.st_ctim, info.st_ctim);
    close(fd);
    return true;
}

#endif

} // namespace

bool ReadFileInOrder(const std::string& path, const FileConsumer& consume, uint64_t* size, bool* changed)
{
    // One buffer a thread for all its files: a fresh 256 KiB each time costs more
    // than reading a small file.
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBufferSize]);
    return ReadDigest(path, buffer.get(), consume, size, changed);
}

bool DigestFile(const std::string& path, FileDigest& digest, uint64_t* size, bool* changed)
{
    return ReadFileInOrder(
        path, [&digest](const unsigned char* data, size_t length) { digest.Update(data, length); }, size, changed);
}
