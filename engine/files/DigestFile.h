// Reading a local file into a FileDigest, once front to back: the local check, the
// publisher's tool and the tests all read files this one way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FileDigest.h"

// False when path cannot be opened as a regular file (a folder, a FIFO, a device such
// as CON). size, when given, receives the file's length at the start; changed, when
// given, tells whether the file changed while it was read (other bytes than its length
// at the start, or another length or time of change at the end), so that its digests
// and size may not belong together.
bool DigestFile(const std::string& path, FileDigest& digest, uint64_t* size = nullptr, bool* changed = nullptr);

// The CRC-32 (finished, as FileDigest::Crc gives it) of a file, for the local check. A
// file of more than pieceBytes is read in up to four pieces at once and their CRCs put
// together: the copy out of the page cache, most of a warm check, is then spread over
// the cores. False as DigestFile, and when a piece cannot be read whole (the file
// shrank meanwhile).
constexpr uint64_t kCrcPieceBytes = 32 * 1024 * 1024;
bool CrcOfFile(const std::string& path, uint32_t& crc, uint64_t pieceBytes = kCrcPieceBytes);

// The same read, handing the bytes to consume in order: for more than one digest
// of a file in its one pass (the publisher's block map), or a scan of an old copy.
using FileConsumer = std::function<void(const unsigned char*, size_t)>;
bool ReadFileInOrder(const std::string& path, const FileConsumer& consume, uint64_t* size = nullptr,
                     bool* changed = nullptr);
