#include "DigestFile.h"

#include <memory>

#include "DigestFilePlatform.h"

// One buffer a thread for all its files: a fresh 256 KiB each time costs more than
// reading a small file.
unsigned char* ThreadBuffer()
{
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBufferSize]);
    return buffer.get();
}

bool ReadFileInOrder(const std::string& path, const FileConsumer& consume, uint64_t* size, bool* changed)
{
    return ReadDigest(path, ThreadBuffer(), consume, size, changed);
}

bool CrcOfFile(const std::string& path, uint32_t& crc, uint64_t pieceBytes)
{
    return PlatformCrcOfFile(path, crc, pieceBytes);
}

bool DigestFile(const std::string& path, FileDigest& digest, uint64_t* size, bool* changed)
{
    return ReadFileInOrder(
        path, [&digest](const unsigned char* data, size_t length) { digest.Update(data, length); }, size, changed);
}
