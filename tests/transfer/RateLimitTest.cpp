#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "RateLimit.h"

namespace {

using std::chrono::milliseconds;

} // namespace

// The run's budget, step by step: bytes arrive at a moment, and the run then owes the
// wait that brings it back within the limit, a pause saving up a quarter second at most.
TEST(RateLimit, OwesTheWaitThatKeepsTheRunWithinTheLimit)
{
    constexpr uint64_t kRate = 100 * 1024; // bytes a second
    struct Step {
        size_t bytes;
        int atMs;
        int owedMs;
    } const steps[] = {
        {51200, 0, 250},     // half a second's bytes, a quarter of it given at the start
        {51200, 250, 500},   // right after the wait: the whole half second more
        {10240, 300, 550},   // early bytes add to what is owed
        {10240, 3000, 0},    // after a long pause: a quarter second's bytes come at once...
        {15360, 3000, 0},    // ...all of them...
        {1024, 3000, 10},    // ...and no more
        {102400, 3010, 1000},
    };
    RateLimit limit(kRate);
    const RateLimit::Clock::time_point start{std::chrono::hours(1)};
    for (const Step& step : steps) {
        const auto owed = limit.Owed(step.bytes, start + milliseconds(step.atMs));
        const double owedMs = std::chrono::duration<double, std::milli>(owed).count();
        EXPECT_NEAR(owedMs, step.owedMs, 0.5)
            << step.bytes << " bytes at " << step.atMs << " ms";
    }
}

TEST(RateLimit, KeepsEachReceiveAndTheStallLimitWithinTheRate)
{
    struct Case {
        uint64_t rate;
        long wantedBuffer, buffer;
        long wantedLowSpeed, lowSpeed;
    } const cases[] = {
        {2 * 1024 * 1024, 512 * 1024, 128 * 1024, 1024, 1024}, // a sixteenth of a second's bytes
        {2 * 1024 * 1024, 64 * 1024, 64 * 1024, 1024, 1024},   // a stream's smaller buffer stays
        {64 * 1024, 512 * 1024, 4096, 1024, 327},              // a hundred transfers at half their share
        {1024, 512 * 1024, 1024, 1024, 5},                     // libcurl's least buffer
        {100, 512 * 1024, 1024, 1024, 5},                      // below the least limit: the least
    };
    for (const Case& c : cases) {
        const RateLimit limit(c.rate);
        EXPECT_EQ(limit.ReceiveBufferBytes(c.wantedBuffer), c.buffer) << c.rate;
        EXPECT_EQ(limit.LowSpeedBytesPerSecond(c.wantedLowSpeed), c.lowSpeed) << c.rate;
    }
}
