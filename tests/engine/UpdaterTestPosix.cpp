// The Updater's cases that only Linux has: permission bits, a small mount for a full
// disk, and file names with "?".
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ReplacementFile.h"
#include "UpdaterTest.h"

const char* const kOddName = "odd name #1?caf\xc3\xa9.bin";

TEST_F(UpdaterTest, ReplacedFileKeepsPermissionsAndLeftoverIsReused)
{
    TempDir install;
    install.Write("a.bin", "old");
    chmod((install / "a.bin").c_str(), 0640);
    install.Write(ReplacementFile::TemporaryPathFor("a.bin"), "leftover of a killed run, much longer than the file");
    ScopedChdir here(install.Path());
    Updater updater;
    RunUpdate(updater, {"{http}/files/"}, {{"a.bin", "", 0}});
    EXPECT_EQ(install.Read("a.bin"), "new content of a");
    struct stat info {};
    ASSERT_EQ(stat((install / "a.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(install.Exists(ReplacementFile::TemporaryPathFor("a.bin")));
}

// A disk that fills up: a clear message, the previous copy intact, the space given back.
// Bytes are written in large pieces, so a small file meets the full disk only when it
// is installed, a large one during its transfer.
TEST_F(UpdaterTest, FullDiskKeepsPreviousCopy)
{
    const struct {
        const char* name;
        std::vector<std::string> lines; // after "Downloading ..."
    } cases[] = {
        {"big.bin", {"Cannot write small/big.bin: No space left on device", "Unable to update big.bin"}},
        // The system's words alone: libcurl's would say the same less clearly.
        {"huge.bin", {"Cannot write small/huge.bin: No space left on device", "Unable to update huge.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir install;
        install.MakeDir("small");
        const std::string small = install / "small";
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
        // Unmounted however the test ends, before its folder is removed.
        struct Unmount {
            const std::string& path;
            ~Unmount() { umount(path.c_str()); }
        } unmount{small};
        install.Write(std::string("small/") + c.name, "old");
        {
            ScopedChdir here(install.Path());
            Updater updater;
            RunUpdate(updater, {"{http}/files/"}, {{c.name, "small/", 0}});
            EXPECT_EQ(updater.FilesFetched(), 0);
        }
        EXPECT_EQ(install.Read(std::string("small/") + c.name), "old");
        EXPECT_FALSE(install.Exists("small/" + ReplacementFile::TemporaryPathFor(c.name)));
        ASSERT_EQ(g_lines.size(), c.lines.size() + 1);
        EXPECT_EQ(std::vector<std::string>(g_lines.begin() + 1, g_lines.end()), c.lines);
    }
}
