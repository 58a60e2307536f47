/*
 * Keeps CRC-32 as the raw register: Init sets it to all ones, Update runs the platform's library
 * over it, and Final complements it. A table built at compile time from the reflected polynomial
 * backs a byte-at-a-time update, and Crc32Table exposes that table.
 */
#include "Crc32.h"

#include <array>

#ifdef _WIN32
#include <zlib.h>
#else
#include <isa-l/crc.h>
#endif

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

void Crc32Init(uint32_t& crc)
{
    crc = 0xFFFFFFFFu;
}

void Crc32Update(uint32_t& crc, const void* data, size_t length)
{
    // ISA-L and zlib work on the finished (complemented) value; ours is the raw register.
#ifdef _WIN32
    crc = ~static_cast<uint32_t>(crc32_z(~crc, static_cast<const unsigned char*>(data), length));
#else
    // The complements on both sides undo the library's own, so calls can follow one another on one
    // register.
    crc = ~crc32_gzip_refl(~crc, static_cast<const unsigned char*>(data), length);
#endif
}

void Crc32Final(uint32_t& crc)
{
    crc = ~crc;
}

const uint32_t* Crc32Table()
{
    return kTable.data();
}

void Crc32UpdateTable(uint32_t& crc, const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
}
