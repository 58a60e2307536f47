#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockMap.h"
#include "BlockMatcher.h"
#include "DeltaRelease.h"

namespace {

// The scan finds the same blocks however the old copy's bytes are cut into reads.
TEST(BlockMatcherTest, FindsTheSameBlocksWhateverTheReads)
{
    const std::string old = Noise(300000, 7);
    const std::string fresh = Spliced(Spliced(old, 33333, 0, Noise(777, 8)), 200000, 5000, Noise(100, 9));
    BlockMap map;
    std::string error;
    ASSERT_TRUE(ParseBlockMap(MapOf(fresh), fresh.size(), map, error)) << error;
    std::vector<bool> expected;
    for (const size_t read : {size_t(1), size_t(7), size_t(4096), old.size()}) {
        std::string built(fresh.size(), '\0');
        BlockMatcher matcher(map, std::vector<bool>(map.Blocks(), true), [&](size_t block, const unsigned char* data) {
            built.replace(map.BlockStart(block), map.blockSize, reinterpret_cast<const char*>(data), map.blockSize);
            return true;
        });
        for (size_t at = 0; at < old.size(); at += read)
            matcher.Feed(reinterpret_cast<const unsigned char*>(old.data()) + at, std::min(read, old.size() - at));
        for (size_t i = 0; i < map.Blocks(); ++i) {
            if (!matcher.Wanted()[i]) {
                EXPECT_EQ(fresh.substr(map.BlockStart(i), map.blockSize), built.substr(map.BlockStart(i), map.blockSize))
                    << "block " << i << " found with other bytes, reads of " << read;
            }
        }
        if (expected.empty())
            expected = matcher.Wanted();
        EXPECT_EQ(expected, matcher.Wanted()) << "reads of " << read;
        // All but the blocks around the two changes and the short last one are found.
        EXPECT_LE(std::count(matcher.Wanted().begin(), matcher.Wanted().end(), true), 6);
    }
}

} // namespace
