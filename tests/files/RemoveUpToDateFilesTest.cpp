#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Crc32.h"
#include "DigestFile.h"
#include "FileList.h"
#include "TempDir.h"

namespace {

uint32_t Crc(const std::string& content)
{
    uint32_t crc;
    Crc32Init(crc);
    Crc32UpdateTable(crc, content.data(), content.size());
    Crc32Final(crc);
    return crc;
}

std::string Pattern(size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return content;
}

std::vector<std::string> Names(const FileList& list)
{
    std::vector<std::string> names;
    for (const FileEntry& entry : list.files)
        names.push_back(entry.localpath + entry.name);
    return names;
}

} // namespace

// Every size around the read buffer's edges is checksummed over all its bytes.
TEST(RemoveUpToDateFiles, ChecksumsWholeFilesOfEverySize)
{
    TempDir dir;
    FileList list;
    for (size_t size : {0, 1, 4095, 4096, 4097, 8192, 65536, 262143, 262144, 262145, 600000}) {
        const std::string name = "f" + std::to_string(size);
        const std::string content = Pattern(size);
        dir.Write(name, content);
        list.files.push_back({name, "", Crc(content)});
        list.files.push_back({name, "", Crc(content + "x")}); // one byte more: stays
    }
    list.RemoveUpToDateFiles(dir.Path());
    ASSERT_EQ(list.files.size(), 11u);
    for (const FileEntry& entry : list.files)
        EXPECT_NE(entry.crc, Crc(dir.Read(entry.name))) << entry.name;
}

TEST(RemoveUpToDateFiles, KeepsOrderOfWhatStays)
{
    TempDir dir;
    dir.Write("A", "old a");
    dir.Write("B", "123456789");
    dir.Write("C", "old c");
    FileList list;
    list.files = {{"A", "", 1}, {"B", "", 0xCBF43926u}, {"C", "", 2}, {"B", "", 0xCBF43926u}};
    list.RemoveUpToDateFiles(dir.Path());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "C"}));
}

// A list long enough to be checked on several threads keeps the same order, and each
// entry is judged by its own file.
TEST(RemoveUpToDateFiles, LongListKeepsOrderOfWhatStays)
{
    TempDir dir;
    FileList list;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i), content = Pattern(static_cast<size_t>(i) * 37);
        if (i % 5 != 4)
            dir.Write(name, content); // every fifth is missing
        const bool current = i % 3 == 0 && i % 5 != 4;
        list.files.push_back({name, "", current ? Crc(content) : Crc(content + "x")});
        if (!current)
            expected.push_back(name);
    }
    list.RemoveUpToDateFiles(dir.Path());
    EXPECT_EQ(Names(list), expected);
}

// A big file is read in pieces at once; their CRCs put together are the whole file's,
// whatever the pieces' size against the file's and the read buffer's.
TEST(RemoveUpToDateFiles, FileReadInPiecesHasTheWholeCrc)
{
    TempDir dir;
    const struct {
        size_t size;
        uint64_t pieceBytes;
    } cases[] = {
        {1000000, 1000000},   // not more than one piece: read front to back
        {1000001, 1000000},   // two pieces, the second of one buffer
        {1000000, 300000},    // four pieces
        {5 * 262144 + 7, 1},  // the most pieces, on the buffer's edges: the last one empty
        {262144 * 2, 262144}, // two pieces of one buffer each
    };
    for (const auto& c : cases) {
        const std::string content = Pattern(c.size);
        dir.Write("big.bin", content);
        uint32_t crc = 0;
        ASSERT_TRUE(CrcOfFile(dir / "big.bin", crc, c.pieceBytes)) << c.size;
        EXPECT_EQ(crc, Crc(content)) << c.size << " in pieces of " << c.pieceBytes;
    }
}

TEST(RemoveUpToDateFiles, MissingUnopenableAndRefusedEntriesStay)
{
    TempDir dir;
    dir.MakeDir("inst/data");
    dir.MakeDir("inst/adir");
    dir.Write("inst/data/a.bin", "");
    dir.Write("inst/dataa.bin", "");
    dir.Write("outside.bin", "");
    dir.Write("inst/locked.bin", "");
    chmod((dir / "inst/locked.bin").c_str(), 0);
    const bool root = geteuid() == 0; // root reads the file regardless of its bits

    FileList list;
    list.files = {
        {"missing.bin", "", 0},             // missing, crc 0 like an empty file: stays
        {"a.bin", "data\\", 0},             // backslash prefix: removed
        {"a.bin", "data", 0},               // no separator: opens dataa.bin, removed
        {"adir", "", 0},                    // a directory is not a file: stays
        {"outside.bin", "..\\", 0},         // climbs out: stays, never opened
        {"outside.bin", dir.Path() + "/", 0}, // absolute: stays
        {"locked.bin", "", 0},
    };
    list.RemoveUpToDateFiles(dir / "inst");
    std::vector<std::string> expected = {"missing.bin", "adir", "..\\outside.bin", dir.Path() + "/outside.bin"};
    if (!root)
        expected.push_back("locked.bin");
    EXPECT_EQ(Names(list), expected);
}

TEST(RemoveUpToDateFiles, DefaultsToTheWorkingDirectory)
{
    TempDir dir;
    dir.Write("x", "123456789");
    ScopedChdir here(dir.Path());
    FileList list;
    list.files = {{"x", "", 0xCBF43926u}, {"x", "", ParseCrcText("-873187034")}, {"x", "", 1}};
    list.RemoveUpToDateFiles();
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files.front().crc, 1u);

    FileList empty;
    empty.RemoveUpToDateFiles();
    EXPECT_TRUE(empty.files.empty());
}
