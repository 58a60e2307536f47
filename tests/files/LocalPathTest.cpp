#include <string>

#include <gtest/gtest.h>

#include "LocalPath.h"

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
// installation folder (as on Windows and in the demo), in a folder of it, or elsewhere.
TEST(ResolveLocalPath, RefusesWhatTheProgramLoadsAsCodeFromBesideItself)
{
    struct Case {
        const char* program;
        const char* localpath;
        const char* name;
        PathRefusal refusal;
    };
#ifdef _WIN32
    // The system's libraries it imports that are no KnownDLL, as the system spells them.
    const Case cases[] = {
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "version.DLL", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", ".\\", "Version.dll. ", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll::$DATA", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "x\\..\\", "IPHLPAPI.DLL", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "bcrypt.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "crypt32.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "secur32.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "comctl32.dll", PathRefusal::ProgramCode},
        {"c:/INST/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::ProgramCode},
        {"C:/inst/bin/QuorvUpdater.exe", "BIN\\", "version.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "maps\\", "VERSION.dll", PathRefusal::None},
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll.bak", PathRefusal::None},
        {"C:/inst/QuorvUpdater.exe", "", "quorv-window.so", PathRefusal::None},
        {"C:/game/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::None},
        {"", "", "VERSION.dll", PathRefusal::None},
    };
    const char* const installDir = "C:/inst";
#else
    // The window module, beside the program or where the package puts it.
    const Case cases[] = {
        {"/inst/QuorvUpdater", "", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/QuorvUpdater", "./", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/QuorvUpdater", "d/..\\", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "bin/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "lib\\quorv-updater\\", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/quorv/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/quorv/QuorvUpdater", "quorv/lib/quorv-updater/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "", "QUORV-WINDOW.SO", PathRefusal::None},
        {"/inst/QuorvUpdater", "maps/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "", "VERSION.dll", PathRefusal::None},
        {"/usr/bin/QuorvUpdater", "", "quorv-window.so", PathRefusal::None},
        {"", "", "quorv-window.so", PathRefusal::None},
    };
    const char* const installDir = "/inst";
#endif
    for (const Case& c : cases) {
        std::string resolved;
        PathRefusal refusal = PathRefusal::None;
        const bool ok = ResolveLocalPath(installDir, c.program, c.localpath, c.name, resolved, &refusal);
        EXPECT_EQ(refusal, c.refusal) << c.program << ": " << c.localpath << c.name;
        EXPECT_EQ(ok, c.refusal == PathRefusal::None) << c.program << ": " << c.localpath << c.name;
    }
}
