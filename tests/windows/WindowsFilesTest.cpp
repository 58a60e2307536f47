// What the engine does with files, on Windows: a download replaces an existing file,
// a file another program holds open is refused with a reason and kept, and long and
// non-ASCII paths work through the wide-character calls; and the system's SHA-256.
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "BackgroundSha256.h"
#include "CrcOf.h"
#include "DigestFile.h"
#include "FileList.h"
#include "LocalCheck.h"
#include "LocalPath.h"
#include "ReplacementFile.h"
#include "Sha256.h"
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
    FileDigest digest;
    uint64_t size = 0;
    ASSERT_TRUE(DigestFile(target, digest, &size));
    EXPECT_EQ(digest.Crc(), 0xCBF43926u);
    EXPECT_EQ(size, 9u);
    ASSERT_TRUE(Replace(target, "again", error)) << error;
    uint32_t crc = 0;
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

// The standard's test vectors, and the worker's digest of a file past its first MiB.
TEST(WindowsSha256, MatchesTheStandardVectors)
{
    const std::string million(1000000, 'a');
    Sha256 abc, many;
    abc.Update("abc", 3);
    many.Update(million.data(), million.size());
    EXPECT_EQ(abc.Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(many.Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    std::string large;
    for (int i = 0; large.size() < 3 * 1024 * 1024 + 5; ++i)
        large += std::to_string(i * 7919);
    Sha256 whole;
    whole.Update(large.data(), large.size());
    BackgroundSha256 beside;
    for (size_t at = 0; at < large.size(); at += 16384)
        beside.Update(large.data() + at, std::min<size_t>(16384, large.size() - at));
    EXPECT_EQ(beside.Hex(), whole.Hex());
}

// A link planted at the temporary name, pointing outside the installation: the file
// outside stays as it was, and the download lands in the installation.
TEST(WindowsFiles, LinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir outside, dir;
    outside.Write("victim", "outside");
    dir.Write("target.bin", "old");
    const std::wstring link = WidePath(dir / ReplacementFile::TemporaryPathFor("target.bin"));
    // wine 8 answers success and makes nothing: the case runs on Windows only.
    CreateSymbolicLinkW(link.c_str(), WidePath(outside / "victim").c_str(), 0);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic links here";
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "continuing a leftover" : "a fresh download");
        std::string error;
        ReplacementFile file(dir / "target.bin", "target.bin");
        ASSERT_TRUE(file.Open(resume, error)) << error;
        EXPECT_EQ(file.LeftoverBytes(), 0u);
        ASSERT_TRUE(file.Write("new", 3));
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(outside.Read("victim"), "outside");
        EXPECT_EQ(dir.Read("target.bin"), "new");
        CreateSymbolicLinkW(link.c_str(), WidePath(outside / "victim").c_str(), 0);
    }
}
