#include <string>

#include <gtest/gtest.h>

#include "LocalPath.h"

TEST(ResolveLocalPath, JoinsInsideAndRefusesEverythingElse)
{
    struct Case {
        const char* localpath;
        const char* name;
        const char* resolved; // nullptr: refused
    } const cases[] = {
        {"", "a.bin", "/inst/a.bin"},
        {"data", "a.bin", "/inst/dataa.bin"},
        {"data\\", "a.bin", "/inst/data/a.bin"},
        {"quorv\\maps\\", "x.bsp", "/inst/quorv/maps/x.bsp"},
        {"data/", "sub\\a.bin", "/inst/data/sub/a.bin"},
        {"a\\..\\", "b", "/inst/a/../b"},
        {".\\", "b", "/inst/./b"},
        {"..\\", "Hovra.exe", nullptr},
        {"../", "x", nullptr},
        {"a\\..\\..\\", "x", nullptr},
        {"", "..", nullptr},
        {"\\", "x", nullptr},
        {"/etc/", "passwd", nullptr},
        {"C:", "x", nullptr},
        {"c:\\windows\\", "x", nullptr},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        std::string resolved = "stale";
        const bool ok = ResolveLocalPath("/inst", c.localpath, c.name, resolved);
        if (c.resolved == nullptr) {
            EXPECT_FALSE(ok) << c.localpath << c.name;
            EXPECT_EQ(resolved, "");
        } else {
            EXPECT_TRUE(ok) << c.localpath << c.name;
            EXPECT_EQ(resolved, c.resolved);
        }
    }
}
