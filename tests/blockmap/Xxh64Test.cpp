#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Xxh64.h"

namespace {

// The strong hash is XXH64, the values of the reference implementation (xxhsum -H64).
TEST(Xxh64Test, MatchesTheReference)
{
    std::string counting;
    for (int i = 0; i < 5 * 256; ++i)
        counting += static_cast<char>(i & 0xFF);
    const struct {
        std::string data;
        uint64_t hash;
    } rows[] = {
        {"", 0xef46db3751d8e999ull},
        {"a", 0xd24ec4f1a98c6e5bull},
        {std::string(100, 'q'), 0x9a081e2d827f6447ull},
        {counting, 0xafc184ad7938a354ull},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.hash, Xxh64(row.data.data(), row.data.size())) << row.data.size() << " bytes";
}

} // namespace
