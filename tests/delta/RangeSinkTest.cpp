#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "RangeSink.h"

namespace {

// A 206 is held to the range asked of this file: [100, 200) of 1000 bytes.
TEST(ContentRangeTest, NamesExactlyTheRangeAsked)
{
    const struct {
        const char* value;
        bool accepted;
    } rows[] = {
        {"bytes 100-199/1000", true},
        {"bytes 100-199/*", true},
        {"bytes 100-199/999", false},   // a part of another file
        {"bytes 0-99/1000", false},     // another part
        {"bytes 100-198/1000", false},  // less than asked
        {"bytes 100-200/1000", false},  // more than asked
        {"bytes 100-199", false},
        {"bytes 100-199/1000x", false},
        {"items 100-199/1000", false},
        {"bytes 100-18446744073709551616/1000", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.accepted, ContentRangeIs(row.value, 100, 200, 1000)) << "\"" << row.value << "\"";
}

} // namespace
