#include "Crc32.h"

#include <array>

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

// Polynomials over GF(2) modulo the CRC's, reflected as the register is: bit 31 is x^0.
constexpr uint32_t kOne = 1u << 31;

uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kReflectedPolynomial : b >> 1; // b times x
    }
    return product;
}

// x^(8 * bytes) modulo P, by squaring: what appending that many zero bytes multiplies by.
uint32_t ShiftForBytes(uint64_t bytes)
{
    uint32_t power = kOne >> 8; // x^8, one byte
    uint32_t result = kOne;
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1u)
            result = MultiplyModP(result, power);
        power = MultiplyModP(power, power);
    }
    return result;
}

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
    // The complements cancel: the first's register runs on through the second's bytes
    // as though they were zeros, and the second's CRC adds what its bytes change.
    return MultiplyModP(ShiftForBytes(secondLength), first) ^ second;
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
