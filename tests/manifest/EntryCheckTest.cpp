#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "EntryCheck.h"

TEST(KeepsLeftover, KeepsOnlyACheckableStartThatFitsAndWasWritten)
{
    constexpr uint32_t kCrc = 0x1234u;
    const std::string sha256(64, 'a');
    struct Case {
        const char* what;
        uint32_t crc;
        const std::string* sha256;
        std::optional<uint64_t> size;
        uint64_t bytes;
        bool writeRefused;
        bool kept;
    } const cases[] = {
        {"a start of a checked file", kCrc, nullptr, 10, 9, false, true},
        {"all of it", kCrc, nullptr, 10, 10, false, true},
        {"one byte more than the entry", kCrc, nullptr, 10, 11, false, false},
        {"nothing", kCrc, nullptr, 10, 0, false, false},
        {"after the disk refused a write", kCrc, nullptr, 10, 9, true, false},
        {"an entry nothing can check", 0, nullptr, 10, 9, false, false},
        {"a sha256 and no size", 0, &sha256, std::nullopt, 1ull << 40, false, true},
    };
    for (const Case& c : cases) {
        FileEntry entry;
        entry.name = "x.pk3";
        entry.crc = c.crc;
        entry.sha256 = c.sha256 != nullptr ? *c.sha256 : std::string();
        entry.size = c.size;
        EXPECT_EQ(KeepsLeftover(entry, c.bytes, c.writeRefused), c.kept) << c.what;
    }
}
