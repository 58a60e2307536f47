#include "DigestFilePlatform.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "AtOnce.h"
#include "Crc32.h"

namespace {

// A big file is read in this many pieces at most: four beat two even on two cores
// (bench/README.md).
constexpr unsigned kMostPieces = 4;
// The read-ahead hint pays off for files of several buffers only; below, it is one
// more call a file.
constexpr off_t kSequentialHintFrom = 4 * static_cast<off_t>(kReadBufferSize);

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens path for reading, as a regular file only; -1 when it cannot be.
int OpenRegular(const std::string& path, struct stat& info)
{
    // O_NONBLOCK keeps a FIFO from stalling the check; it is then refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Hands the open file's bytes to consume, front to back; the count read.
off_t ReadFront(int fd, const struct stat& info, unsigned char* buffer, const FileConsumer& consume)
{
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
    return total;
}

// The CRC of [offset, offset + length) of an open file; false when it reads short.
bool CrcOfRange(int fd, uint64_t offset, uint64_t length, uint32_t& crc)
{
    unsigned char* buffer = ThreadBuffer();
    Crc32Init(crc);
    while (length > 0) {
        const ssize_t got = pread(fd, buffer, static_cast<size_t>(std::min<uint64_t>(length, kReadBufferSize)),
                                  static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        Crc32Update(crc, buffer, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
    }
    Crc32Final(crc);
    return true;
}

// True when the page cache holds the page at offset: it reads without waiting.
bool Cached(int fd, uint64_t offset)
{
    char page[4096];
    iovec place{page, sizeof page};
    return preadv2(fd, &place, 1, static_cast<off_t>(offset), RWF_NOWAIT) > 0;
}

// A file of more than pieceBytes, read in pieces at once through one descriptor. Only
// from the page cache: done stays false, and nothing is read, unless the file's last
// page and each piece's first are there. From the disk, pieces side by side are streams
// that defeat read-ahead, slower than one front to back (bench/README.md).
bool CrcInPieces(int fd, uint64_t size, uint64_t pieceBytes, uint32_t& crc, bool& done)
{
    const auto pieces = static_cast<unsigned>(std::min<uint64_t>(kMostPieces, (size + pieceBytes - 1) / pieceBytes));
    // Pieces start on a buffer's edge, so that each read stays one the cache serves whole.
    const uint64_t step = (size / pieces + kReadBufferSize - 1) / kReadBufferSize * kReadBufferSize;
    const auto startOf = [&](unsigned piece) { return std::min<uint64_t>(size, piece * step); };
    const auto lengthOf = [&](unsigned piece) {
        return (piece + 1 == pieces ? size : std::min<uint64_t>(size, startOf(piece) + step)) - startOf(piece);
    };
    done = Cached(fd, size - 1);
    for (unsigned piece = 0; done && piece < pieces; ++piece)
        done = lengthOf(piece) == 0 || Cached(fd, startOf(piece));
    if (!done)
        return true;
    std::vector<uint32_t> crcs(pieces);
    std::vector<char> whole(pieces, 0);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    RunAtOnce(pieces, [&](unsigned piece) { whole[piece] = CrcOfRange(fd, startOf(piece), lengthOf(piece), crcs[piece]); });
    crc = crcs[0];
    for (unsigned piece = 1; piece < pieces; ++piece)
        crc = Crc32Combine(crc, crcs[piece], lengthOf(piece));
    return std::all_of(whole.begin(), whole.end(), [](char read) { return read != 0; });
}

} // namespace

bool ReadDigest(const std::string& path, unsigned char* buffer, const FileConsumer& consume, uint64_t* size, bool* changed)
{
    struct stat info {};
    const int fd = OpenRegular(path, info);
    if (fd < 0)
        return false;
    if (size != nullptr)
        *size = static_cast<uint64_t>(info.st_size);
    const off_t total = ReadFront(fd, info, buffer, consume);
    struct stat after {};
    if (changed != nullptr)
        *changed = total != info.st_size || fstat(fd, &after) != 0 || after.st_size != info.st_size ||
                   !SameTime(after.st_mtim, info.st_mtim) || !SameTime(after.st_ctim, info.st_ctim);
    close(fd);
    return true;
}

bool PlatformCrcOfFile(const std::string& path, uint32_t& crc, uint64_t pieceBytes)
{
    struct stat info {};
    const int fd = OpenRegular(path, info);
    if (fd < 0)
        return false;
    bool read = true, done = false;
    if (static_cast<uint64_t>(info.st_size) > pieceBytes)
        read = CrcInPieces(fd, static_cast<uint64_t>(info.st_size), pieceBytes, crc, done);
    if (!done) {
        Crc32Init(crc);
        ReadFront(fd, info, ThreadBuffer(), [&crc](const unsigned char* data, size_t length) { Crc32Update(crc, data, length); });
        Crc32Final(crc);
    }
    close(fd);
    return read;
}
