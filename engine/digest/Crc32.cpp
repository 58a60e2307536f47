#include "Crc32.h"

#include <array>
#include <limits>

#include <zlib.h>

#include "Crc32Platform.h"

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

// The most zlib's combine takes at once: its length is a long, 32 bits on Windows (where
// its header declares no 64-bit form).
constexpr uint64_t kMostCombined = static_cast<uint64_t>(std::numeric_limits<z_off_t>::max());

} // namespace

void Crc32Init(uint32_t& crc)
{
    crc = 0xFFFFFFFFu;
}

void Crc32Update(uint32_t& crc, const void* data, size_t length)
{
    // The system's CRC works on the finished (complemented) value; ours is the raw register.
    crc = ~SystemCrc32(~crc, static_cast<const unsigned char*>(data), length);
}

void Crc32Final(uint32_t& crc)
{
    crc = ~crc;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength)
{
    // Running on over zeros (a zero CRC) is linear, so a longer run goes in steps.
    for (; secondLength > kMostCombined; secondLength -= kMostCombined)
        first = static_cast<uint32_t>(crc32_combine(first, 0, static_cast<z_off_t>(kMostCombined)));
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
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
