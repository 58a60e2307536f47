// What the engine does with files, on Windows: a download replaces an existing file,
// a file another program holds open is refused with a reason and kept, and long and
// non-ASCII paths work through the wide-character calls.
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "FileList.h"
#include "LocalPath.h"
#include "ReplacementFile.h"
#include "TempDir.h"
#include "WideText.h"

namespace {

// Writes content through a ReplacementFile onto target; the Commit's result.
bool Replace(const std::string& target, const std::string& content, std::string& error)
{
    ReplacementFile file(target, "target.bin");
    if (!file.Open(false, error) || !file.Write(content.data(), content.size()))
        return false;
    return file.Commit(error);
}

} // namespace

TEST(WindowsFiles, ReplacesAnExistingFile)
{
    TempDir dir;
    dir.Write("target.bin", "old");
    std::string error;
    ASSERT_TRUE(Replace(dir / "target.bin", "new content", error)) << error;
    EXPECT_EQ(dir.Read("target.bin"), "new content");
    EXPECT_FALSE(dir.Exists(ReplacementFile::TemporaryPathFor("target.bin")));
}

TEST(WindowsFiles, FileHeldOpenIsKeptWithAReason)
{
    TempDir dir;
    dir.Write("target.bin", "old");
    // As a running game holds its files: shared for reading, not for deleting.
    const HANDLE held = CreateFileW(WidePath(dir / "target.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string error;
    EXPECT_FALSE(Replace(dir / "target.bin", "new content", error));
    CloseHandle(held);
    EXPECT_EQ(error.rfind("Cannot replace target.bin: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Cannot replace target.bin: ").size());
    EXPECT_EQ(dir.Read("target.bin"), "old");
    EXPECT_FALSE(dir.Exists(ReplacementFile::TemporaryPathFor("target.bin")));
}

TEST(WindowsFiles, LongAndNonAsciiPaths)
{
    TempDir dir;
    // Past the 260 characters of a plain path, with letters outside ASCII. (wine does
    // not hold paths to 260 characters, so there this guards the wide calls only.)
    std::string relative;
    while (relative.size() < 300)
        relative += "d\xc3\xa9p\xc3\xb4t-\xe6\x96\x87\xe4\xbb\xb6-folder/";
    relative += "caf\xc3\xa9.bin";
    const std::string target = dir.Path() + "/" + relative;
    int folderError = 0;
    ASSERT_TRUE(CreateMissingFolders(dir.Path(), target, folderError)) << folderError;
    std::string error;
    ASSERT_TRUE(Replace(target, "123456789", error)) << error;
    uint32_t crc = 0;
    uint64_t size = 0;
    ASSERT_TRUE(ComputeFileCrc(target, crc, &size));
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(size, 9u);
    ASSERT_TRUE(Replace(target, "again", error)) << error;
    ASSERT_TRUE(ComputeFileCrc(target, crc));
    EXPECT_EQ(crc, CrcOf("again"));
}

TEST(WindowsFiles, DevicesAndFoldersAreNotFiles)
{
    TempDir dir;
    dir.MakeDir("folder");
    uint32_t crc = 0;
    EXPECT_FALSE(ComputeFileCrc(dir / "folder", crc));
    EXPECT_FALSE(ComputeFileCrc("NUL", crc));
    EXPECT_FALSE(ComputeFileCrc(dir / "missing.bin", crc));
}
