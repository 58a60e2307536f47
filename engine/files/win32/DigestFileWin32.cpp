#include "DigestFilePlatform.h"

#include <windows.h>

#include "Crc32.h"
#include "WideText.h"

// A file on disk only: false for a folder, or a device such as CON.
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

// One handle serves one read at a time here, so a file is read front to back.
bool PlatformCrcOfFile(const std::string& path, uint32_t& crc, uint64_t)
{
    Crc32Init(crc);
    const bool read = ReadDigest(
        path, ThreadBuffer(), [&crc](const unsigned char* data, size_t length) { Crc32Update(crc, data, length); },
        nullptr, nullptr);
    Crc32Final(crc);
    return read;
}
