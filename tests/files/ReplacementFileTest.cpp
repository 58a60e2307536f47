#include <string>

#include <gtest/gtest.h>

#include "ReplacementFile.h"
#include "TempDir.h"

// Blocks may land in any order, also after a continued leftover, and the file that
// replaces the target is exactly the bytes written where they were written.
TEST(ReplacementFileTest, WritesLandAtTheirOffsets)
{
    TempDir dir;
    dir.Write("a.bin", "previous copy");
    const std::string target = dir / "a.bin";
    {
        ReplacementFile file(target, "a.bin");
        std::string error;
        ASSERT_TRUE(file.Open(false, error)) << error;
        ASSERT_TRUE(file.Write("abc", 3));
        file.Keep(); // as a cut transfer leaves it
    }
    EXPECT_EQ(dir.Read("a.bin"), "previous copy");
    ReplacementFile file(target, "a.bin");
    std::string error;
    ASSERT_TRUE(file.Open(true, error)) << error;
    ASSERT_EQ(file.LeftoverBytes(), 3u);
    ASSERT_TRUE(file.WriteAt(9, "jkl", 3)); // past the end: a gap until it is filled
    EXPECT_EQ(file.Size(), 12u);
    ASSERT_TRUE(file.WriteAt(6, "ghi", 3)); // behind the furthest byte
    ASSERT_TRUE(file.WriteAt(3, "def", 3));
    ASSERT_TRUE(file.Write("mn", 2)); // an append goes after the furthest byte
    EXPECT_EQ(file.Size(), 14u);
    std::string readBack; // appended bytes are gathered, and must be there all the same
    ASSERT_TRUE(file.ReadBack([&readBack](const unsigned char* data, size_t length) {
        readBack.append(reinterpret_cast<const char*>(data), length);
    }));
    EXPECT_EQ(readBack, "abcdefghijklmn");
    ASSERT_TRUE(file.Write("op", 2));
    ASSERT_TRUE(file.Truncate(14)); // cuts what was appended last, too
    EXPECT_EQ(file.Size(), 14u);
    EXPECT_TRUE(file.WriteError().empty());
    EXPECT_EQ(dir.Read("a.bin"), "previous copy");
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(dir.Read("a.bin"), "abcdefghijklmn");
}
