// The system's reading of a local file, one file a system (DigestFilePosix.cpp,
// DigestFileWin32.cpp): included by DigestFile's own files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DigestFile.h"

// One fixed buffer for every file: 256 KiB reads stream the page cache faster than
// 64 KiB ones (bench/README.md) and still stay in L2 for the CRC pass.
constexpr size_t kReadBufferSize = 256 * 1024;

// The calling thread's buffer of kReadBufferSize bytes, for all its files.
unsigned char* ThreadBuffer();

// ReadFileInOrder through buffer.
bool ReadDigest(const std::string& path, unsigned char* buffer, const FileConsumer& consume, uint64_t* size,
                bool* changed);

// CrcOfFile as the system reads fastest.
bool PlatformCrcOfFile(const std::string& path, uint32_t& crc, uint64_t pieceBytes);
