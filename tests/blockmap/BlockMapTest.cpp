#include <algorithm>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "BlockMap.h"
#include "DeltaRelease.h"
#include "RollingSum.h"
#include "Xxh64.h"

namespace {

constexpr uint64_t kAllOnes = ~0ull;

// A well-formed map of bytes at a block size of our choice (the builder takes the file's own).
std::string MapAtBlockSize(const std::string& bytes, uint32_t block, unsigned strongBytes)
{
    std::string map = MapOf(bytes).substr(0, kBlockMapHeaderBytes);
    map[9] = static_cast<char>(strongBytes);
    for (int i = 0; i < 4; ++i)
        map[12 + i] = static_cast<char>((block >> (8 * i)) & 0xFF);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += block) {
        const size_t length = std::min<size_t>(block, bytes.size() - at);
        RollingSum sum;
        sum.Start(data + at, length);
        const uint64_t strong = Xxh64(data + at, length);
        for (unsigned i = 0; i < 4; ++i)
            map += static_cast<char>((sum.Value() >> (8 * i)) & 0xFF);
        for (unsigned i = 0; i < strongBytes; ++i)
            map += static_cast<char>((strong >> (8 * i)) & 0xFF);
    }
    return map;
}

TEST(BlockMapTest, RefusesMapsThatDoNotFitTheirFile)
{
    const std::string file = Noise(50000, 10);
    const std::string map = MapOf(file);
    std::string wrongVersion = map;
    wrongVersion[8] = 2;
    std::string hugeBlocks = map;
    hugeBlocks[15] = 0x7F;
    const struct {
        const char* what;
        std::string bytes;
        uint64_t size;
    } rows[] = {
        {"cut short", map.substr(0, map.size() - 1), file.size()},
        {"one byte more", map + "x", file.size()},
        {"of another size", map, file.size() + 1},
        {"another version", wrongVersion, file.size()},
        {"block size out of bounds", hugeBlocks, file.size()},
        // More blocks than its file's block size gives: its memory would not be bounded by the file.
        {"blocks smaller than its file's", MapAtBlockSize(file, kSmallestBlock / 2, 8), file.size()},
        // Its count of blocks must not wrap to the none the header is followed by.
        {"header alone, of 2^64 - 1 bytes", HeaderOnlyMap(kAllOnes, 1u << 20), kAllOnes},
        {"header alone, of 2^64 - 2^19 bytes", HeaderOnlyMap(kAllOnes - (1ull << 19) + 1, 1u << 20),
         kAllOnes - (1ull << 19) + 1},
        {"no header", map.substr(0, 10), file.size()},
    };
    BlockMap parsed;
    std::string error;
    EXPECT_TRUE(ParseBlockMap(map, file.size(), parsed, error)) << error;
    EXPECT_TRUE(ParseBlockMap(MapAtBlockSize(file, kSmallestBlock * 2, 8), file.size(), parsed, error))
        << "a map of larger blocks: " << error;
    for (const auto& row : rows)
        EXPECT_FALSE(ParseBlockMap(row.bytes, row.size, parsed, error)) << row.what;
}

} // namespace
