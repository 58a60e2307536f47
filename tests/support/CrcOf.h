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

// prefix followed by the four bytes that give the whole the CRC-32 target: what anyone
// can make of any content in no time, so a matching CRC proves nothing about intent.
inline std::string WithCrc(const std::string& prefix, uint32_t target)
{
    const uint32_t* table = Crc32Table();
    uint8_t topToIndex[256];
    for (int i = 0; i < 256; ++i)
        topToIndex[table[i] >> 24] = static_cast<uint8_t>(i);
    // Backwards from the register the target needs, the four table indexes it takes;
    uint8_t indexes[4];
    uint32_t wanted = ~target;
    for (int j = 3; j >= 0; --j) {
        indexes[j] = topToIndex[wanted >> 24];
        wanted = (wanted ^ table[indexes[j]]) << 8;
    }
    // then forwards from the prefix's register, the bytes that lead to them.
    uint32_t reg = ~CrcOf(prefix);
    std::string bytes = prefix;
    for (uint8_t index : indexes) {
        bytes += static_cast<char>((reg & 0xFF) ^ index);
        reg = (reg >> 8) ^ table[index];
    }
    return bytes;
}
