#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Crc32.h"

namespace {

uint32_t Crc(const std::string& text)
{
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(crc, text.data(), text.size());
    Crc32Final(crc);
    return crc;
}

} // namespace

TEST(Crc32, TableIsTheReflectedStandardTable)
{
    const uint32_t* table = Crc32Table();
    EXPECT_EQ(table[0], 0x00000000u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[2], 0xEE0E612Cu);
    EXPECT_EQ(table[3], 0x990951BAu);
    EXPECT_EQ(table[254], 0x5A05DF1Bu);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(Crc32, CheckValues)
{
    EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc(""), 0x00000000u);
    uint32_t crc;
    Crc32Init(crc);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    Crc32Update(crc, "x", 0);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
}

// The accelerated path must agree with the byte-wise table at every length and
// alignment, including updates split at arbitrary points.
TEST(Crc32, FastPathMatchesTableEverywhere)
{
    std::mt19937 random(12345);
    std::vector<unsigned char> data(3 * 65536 + 64);
    for (auto& byte : data)
        byte = static_cast<unsigned char>(random());

    const size_t lengths[] = {0, 1, 2, 3, 7, 8, 15, 16, 31, 63, 64, 65, 255, 256, 4095, 4096, 4097,
                              8192, 65535, 65536, 65537, 3 * 65536};
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length : lengths) {
            uint32_t fast, reference;
            Crc32Init(fast);
            Crc32Init(reference);
            const size_t split = length / 3;
            Crc32Update(fast, data.data() + offset, split);
            Crc32Update(fast, data.data() + offset + split, length - split);
            Crc32UpdateTable(reference, data.data() + offset, length);
            ASSERT_EQ(fast, reference) << "offset " << offset << " length " << length;
        }
    }
}

// Two pieces' CRCs put together are the whole run's, wherever it is cut, empty pieces
// included, and for a second piece long enough to use every power of the shift.
TEST(Crc32, CombinedPiecesMatchTheWhole)
{
    std::mt19937 random(54321);
    std::vector<unsigned char> data(70000);
    for (auto& byte : data)
        byte = static_cast<unsigned char>(random());
    for (size_t cut : {size_t{0}, size_t{1}, size_t{8}, size_t{4097}, size_t{69999}, data.size()}) {
        const std::string first(data.begin(), data.begin() + cut), second(data.begin() + cut, data.end());
        EXPECT_EQ(Crc32Combine(Crc(first), Crc(second), second.size()), Crc(first + second)) << "cut " << cut;
    }
    // Lengths past 32 bits: running on twice by 3 GiB is running on once by 6 GiB.
    const uint64_t length = 3ull << 30;
    const uint32_t a = Crc("123456789"), b = 0x89ABCDEFu;
    EXPECT_EQ(Crc32Combine(Crc32Combine(a, b, length), b, length),
              Crc32Combine(a, Crc32Combine(b, b, length), 2 * length));
}
