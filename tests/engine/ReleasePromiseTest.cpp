// What lands on disk is exactly the release, also where two writers could meet one
// file, where an entry names one of the updater's own files, where a name is as long
// as the system allows, where a check in the manifest cannot be read, and where the
// manifest itself is built to exhaust the reader: against the real test servers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ExpectLines.h"
#include "FolderLock.h"
#include "LocalServers.h"
#include "ManifestShape.h"
#include "ReplacementFile.h"
#include "Updater.h"

namespace {

// Big enough that transfers of it overlap when several run at once.
constexpr size_t kBigSize = 3 * 1024 * 1024;
constexpr size_t kLongNameBytes = 250; // ext4 and NTFS allow 255

std::string Big()
{
    std::string bytes(kBigSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

std::string LongName()
{
    return std::string(kLongNameBytes - 4, 'n') + ".bin";
}

class ReleasePromiseTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_servers = new LocalServers;
        const TempDir& remote = s_servers->Remote();
        remote.Write("a.bin", "new content of a");
        remote.Write("big.bin", Big());
        remote.Write("x.bin", "the bytes of x");
        remote.Write(".x.bin.quorv-part", "the bytes of another entry");
        remote.Write(LongName(), "long");
        remote.MakeDir("quorv");
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { g_lines.clear(); }

    static LocalServers* s_servers;
};

LocalServers* ReleasePromiseTest::s_servers = nullptr;

// A manifest around a "files" body, its mirror the HTTP server's path.
std::string Manifest(const std::string& mirror, const std::string& files)
{
    return "<document><update version=\"2\"><mirrors><m url=\"" + mirror + "\"/></mirrors><files>" + files +
           "</files></update></document>\n";
}

std::string Crc(const std::string& bytes)
{
    return std::to_string(CrcOf(bytes));
}

} // namespace

TEST_F(ReleasePromiseTest, EachFileIsWrittenOnceAndOnlyWhenChecked)
{
    const std::string big = Big(), a = "new content of a";
    const std::string refusedPart = ".x.bin.quorv-part is refused: its name is one the updater keeps for its own files.";
    struct Case {
        const char* name;
        const char* mirror;
        std::string files; // the manifest's "files" body
        int transfers;     // at once
        std::vector<std::string> lines;
        int fetched;
        std::string local, content; // a local file and its content afterwards
    } const cases[] = {
        {"one file, three spellings of its folder", "{http}/files/",
         "<f name=\"big.bin\" crc=\"" + Crc(big) + "\" localpath=\"d/\"/><f localpath=\"d//\"/><f localpath=\"./d/\"/>",
         8, {"Downloading big.bin", "Downloading big.bin", "Downloading big.bin"}, 3, "d/big.bin", big},
        {"one file, either separator", "{http}/files/",
         "<f name=\"big.bin\" crc=\"" + Crc(big) + "\" localpath=\"d\\\"/><f localpath=\"d/\"/>", 8,
         {"Downloading big.bin", "Downloading big.bin"}, 2, "d/big.bin", big},
        {"an entry names another's temporary file", "{http}/files/",
         "<f name=\"x.bin\" crc=\"" + Crc("the bytes of x") + "\"/><f name=\".x.bin.quorv-part\"/>", 1,
         {"Downloading x.bin", refusedPart, "Unable to update .x.bin.quorv-part"}, 1, "x.bin", "the bytes of x"},
        {"a name as long as the system allows", "{http}/files/",
         "<f name=\"" + LongName() + "\" crc=\"" + Crc("long") + "\"/>", 8, {"Downloading " + LongName()}, 1,
         LongName(), "long"},
        {"crc in hex: never unchecked", "{http}/corrupt/", "<f name=\"a.bin\" crc=\"0x10\"/>", 8,
         {"Cannot check a.bin: its crc \"0x10\" is not a number. It is not installed.", "Unable to update a.bin"}, 0,
         "a.bin", "old"},
        {"crc not a number", "{http}/corrupt/", "<f name=\"a.bin\" crc=\"abc\"/>", 8,
         {"Cannot check a.bin: its crc \"abc\" is not a number. It is not installed.", "Unable to update a.bin"}, 0,
         "a.bin", "old"},
        {"size not a number", "{http}/files/", "<f name=\"a.bin\" crc=\"" + Crc(a) + "\" size=\"16 bytes\"/>", 8,
         {"Cannot check a.bin: its size \"16 bytes\" is not a number. It is not installed.", "Unable to update a.bin"},
         0, "a.bin", "old"},
        {"crc 0 as documented: nothing to check", "{http}/files/", "<f name=\"a.bin\" crc=\"0\"/>", 8,
         {"Downloading a.bin"}, 1, "a.bin", a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir install;
        install.MakeDir("d");
        install.Write("a.bin", "old");
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetMaxTransfers(c.transfers);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(updater.m_fileList.Parse(Manifest(s_servers->Expand(c.mirror), c.files).c_str()));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        ExpectLines(g_lines, c.lines);
        EXPECT_EQ(updater.FilesFetched(), c.fetched);
        EXPECT_EQ(install.Read(c.local), c.content);
        EXPECT_FALSE(install.Exists(ReplacementFile::TemporaryPathFor(c.local)));
    }
}

TEST_F(ReleasePromiseTest, TemporaryNamesStayWithinTheNameLimit)
{
    for (const std::string& name : {std::string("a.bin"), LongName(), std::string(255, 'x')}) {
        const std::string temporary = ReplacementFile::TemporaryPathFor("/inst/d/" + name);
        ASSERT_EQ(temporary.compare(0, 8, "/inst/d/"), 0);
        const std::string own = temporary.substr(8);
        EXPECT_LE(own.size(), 255u) << name;
        EXPECT_TRUE(ReplacementFile::IsTemporaryName(own)) << name;
    }
    // Two long names that differ only at their end keep two temporary files.
    EXPECT_NE(ReplacementFile::TemporaryPathFor(LongName() + "1"), ReplacementFile::TemporaryPathFor(LongName() + "2"));
    EXPECT_EQ(ReplacementFile::TemporaryPathFor("/inst/a.bin"), "/inst/.a.bin.quorv-part");
}

TEST_F(ReleasePromiseTest, SecondRunInTheFolderChangesNothing)
{
    TempDir install;
    install.Write("a.bin", "old");
    s_servers->Remote().Write("quorv/one.xml",
                              Manifest(s_servers->Expand("{http}/files/"), "<f name=\"a.bin\" crc=\"" +
                                                                               Crc("new content of a") + "\"/>"));
    const std::string busy =
        "Another update is running in this folder; this one changes nothing. Try again when it has finished.";
    ScopedChdir here(install.Path());
    {
        FolderLock first; // the run that came first, as another process holds it
        std::string error;
        ASSERT_EQ(first.Acquire(install.Path(), error), FolderLock::Result::Locked) << error;
        Updater second;
        EXPECT_FALSE(second.LockInstallFolder(Collect));
        second.m_fileList.mirrors.push_back(s_servers->Expand("{http}/files/"));
        second.m_fileList.files.push_back({"a.bin", "", CrcOf("new content of a")});
        EXPECT_FALSE(second.UpdateFiles(nullptr, Collect));
        ExpectLines(g_lines, {busy, busy});
        EXPECT_EQ(install.Read("a.bin"), "old");
    }
    // The first run gone, however it ended, the folder is free again.
    g_lines.clear();
    Updater third;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(third.FetchManifest(nullptr, s_servers->FtpUrl("/quorv/one.xml"), Collect));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(third.UpdateFiles(nullptr, Collect));
    ExpectLines(g_lines, {"Downloading a.bin"});
    EXPECT_EQ(install.Read("a.bin"), "new content of a");
}

TEST_F(ReleasePromiseTest, ManifestBuiltToExhaustTheReaderIsRefused)
{
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    // A million empty entries in 4 MB of text: near a gigabyte once read and run.
    std::string many = "<document><update><mirrors/><files>";
    for (size_t i = 0; i < 1500000; ++i)
        many += "<f/>";
    many += "</files></update></document>\n";
    std::string attributes = "<document><update><mirrors/><files><f";
    for (size_t i = 0; i <= kManifestAttributeLimit; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "/></files></update></document>\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"60,000 levels", "<document><update>" + deep + "\n", {"The manifest is nested deeper than 32 levels; it is refused."}},
        {"a level too many inside a change-log line",
         "<document><update><changelog>" + deep.substr(0, 3 * 30) + "</changelog><mirrors/><files/></update></document>\n",
         {"The manifest is nested deeper than 32 levels; it is refused."}},
        {"more entries than memory allows", many,
         {"The manifest has too many entries to read within 1024 MiB of memory; it is refused."}},
        {"an element with too many attributes", attributes,
         {"The manifest has an element with more than 64 attributes; it is refused."}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        const std::string path = "quorv/shape" + std::to_string(++number) + ".xml";
        s_servers->Remote().Write(path, c.text);
        TempDir install;
        ScopedChdir here(install.Path());
        Updater updater;
        EXPECT_FALSE(updater.FetchManifest(nullptr, s_servers->FtpUrl("/" + path), Collect));
        ExpectLines(g_lines, c.lines);
    }
}
