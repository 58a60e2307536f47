/*
 * zlib's crc32_z takes a size_t length, so nothing is split.
 */
#include "Crc32Platform.h"

#include <zlib.h>

uint32_t SystemCrc32(uint32_t finished, const unsigned char* data, size_t length)
{
    return static_cast<uint32_t>(crc32_z(finished, data, length));
}
