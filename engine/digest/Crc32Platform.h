// The system's fast CRC-32 (ISA-L on Linux, zlib on Windows), one file a system
// (Crc32Posix.cpp, Crc32Win32.cpp): included by Crc32's own files only.
#pragma once

#include <cstddef>
#include <cstdint>

// The finished (complemented) CRC of what came before, continued over data, as both
// libraries take and give it.
uint32_t SystemCrc32(uint32_t finished, const unsigned char* data, size_t length);
