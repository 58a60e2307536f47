#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LocalPath.h"
#include "ProgramCodeRows.h"

TEST(ResolveLocalPath, JoinsInsideAndRefusesEverythingElse)
{
    struct Case {
        const char* localpath;
        const char* name;
        const char* resolved; // nullptr: refused
        PathRefusal refusal;
    } const cases[] = {
        {"", "a.bin", "/inst/a.bin", PathRefusal::None},
        {"data", "a.bin", "/inst/dataa.bin", PathRefusal::None},
        {"data\\", "a.bin", "/inst/data/a.bin", PathRefusal::None},
        {"quorv\\maps\\", "x.bsp", "/inst/quorv/maps/x.bsp", PathRefusal::None},
        {"data/", "sub\\a.bin", "/inst/data/sub/a.bin", PathRefusal::None},
        // One file, however its path is spelled.
        {"d//", "x", "/inst/d/x", PathRefusal::None},
        {"./d/", "x", "/inst/d/x", PathRefusal::None},
        {"d\\.\\\\", "x", "/inst/d/x", PathRefusal::None},
        {"a\\..\\", "b", "/inst/b", PathRefusal::None},
        {".\\", "b", "/inst/b", PathRefusal::None},
        {"d/", "", "/inst/d/", PathRefusal::None},
        {"..\\", "Hovra.exe", nullptr, PathRefusal::Outside},
        {"../", "x", nullptr, PathRefusal::Outside},
        {"a\\..\\..\\", "x", nullptr, PathRefusal::Outside},
        {"", "..", nullptr, PathRefusal::Outside},
        {"a/", "..", nullptr, PathRefusal::Outside},
        {"\\", "x", nullptr, PathRefusal::Outside},
        {"/etc/", "passwd", nullptr, PathRefusal::Outside},
        {"C:", "x", nullptr, PathRefusal::Outside},
        {"c:\\windows\\", "x", nullptr, PathRefusal::Outside},
        {"", "", nullptr, PathRefusal::Outside},
        // The updater's own files: another entry's temporary file, a replaced program
        // moved aside, the lock, the state.
        {"", ".x.bin.quorv-part", nullptr, PathRefusal::UpdaterFile},
        {"", ".QuorvUpdater.exe.quorv-old", nullptr, PathRefusal::UpdaterFile},
        {"maps\\", ".x.quorv-part", nullptr, PathRefusal::UpdaterFile},
        {"./", ".quorv-lock", nullptr, PathRefusal::UpdaterFile},
        {"", ".quorv-state", nullptr, PathRefusal::UpdaterFile},
        {"", ".quorv-release", nullptr, PathRefusal::UpdaterFile},
        {"", "x.quorv-part", "/inst/x.quorv-part", PathRefusal::None},
        {"maps/", ".quorv-state", "/inst/maps/.quorv-state", PathRefusal::None},
    };
    for (const Case& c : cases) {
        std::string resolved = "stale";
        PathRefusal refusal = PathRefusal::None;
        const bool ok = ResolveLocalPath("/inst", "/usr/bin/QuorvUpdater", c.localpath, c.name, resolved, &refusal);
        EXPECT_EQ(refusal, c.refusal) << c.localpath << c.name;
        if (c.resolved == nullptr) {
            EXPECT_FALSE(ok) << c.localpath << c.name;
            EXPECT_EQ(resolved, "");
        } else {
            EXPECT_TRUE(ok) << c.localpath << c.name;
            EXPECT_EQ(resolved, c.resolved);
        }
    }
}

// What the program loads as code from beside itself, wherever the program sits: in the
// installation folder (as on Windows and in the demo), in a folder of it, or elsewhere;
// each system's rows in its own file.
TEST(ResolveLocalPath, RefusesWhatTheProgramLoadsAsCodeFromBesideItself)
{
    const char* const installDir = ProgramCodeInstallDir();
    const std::vector<ProgramCodeRow>& cases = ProgramCodeRows();
    ASSERT_FALSE(cases.empty());
    for (const ProgramCodeRow& c : cases) {
        std::string resolved;
        PathRefusal refusal = PathRefusal::None;
        const bool ok = ResolveLocalPath(installDir, c.program, c.localpath, c.name, resolved, &refusal);
        EXPECT_EQ(refusal, c.refusal) << c.program << ": " << c.localpath << c.name;
        EXPECT_EQ(ok, c.refusal == PathRefusal::None) << c.program << ": " << c.localpath << c.name;
    }
}
