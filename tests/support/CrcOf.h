// The CRC-32 of a fixture's bytes, as a manifest would list it.
#pragma once

#include <cstdint>
#include <string>

#include "Crc32.h"

inline uint32_t CrcOf(const std::string& bytes)
{
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(crc, bytes.data(), bytes.size());
    Crc32Final(crc);
    return crc;
}
