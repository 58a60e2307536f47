#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "DeltaRelease.h"
#include "RollingSum.h"

namespace {

// The weak sums from scratch are rsync's by their definition, for lengths on and off
// the 16-byte steps, and rolling a window on gives what starting there gives.
TEST(RollingSumTest, StartsAndRollsAsDefined)
{
    const std::string noise = Noise(70000, 12);
    const auto* bytes = reinterpret_cast<const unsigned char*>(noise.data());
    for (const size_t length : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(4096), size_t(65536)}) {
        uint32_t a = 0, b = 0;
        for (size_t i = 0; i < length; ++i) {
            a += bytes[i];
            b += static_cast<uint32_t>(length - i) * bytes[i];
        }
        RollingSum sum;
        sum.Start(bytes, length);
        EXPECT_EQ((a & 0xFFFFu) | (b << 16), sum.Value()) << length << " bytes";
        for (size_t at = 0; at < 100; ++at)
            sum.Roll(bytes[at], bytes[at + length]);
        RollingSum there;
        there.Start(bytes + 100, length);
        EXPECT_EQ(there.Value(), sum.Value()) << length << " bytes, rolled on 100";
    }
}

} // namespace
