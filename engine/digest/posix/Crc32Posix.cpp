/*
 * Passes the complemented CRC straight to ISA-L's reflected gzip CRC.
 */
#include "Crc32Platform.h"

#include <isa-l/crc.h>

uint32_t SystemCrc32(uint32_t finished, const unsigned char* data, size_t length)
{
    return crc32_gzip_refl(finished, data, length);
}
