#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectLines.h"
#include "ReplacementFile.h"
#include "UpdaterTest.h"

LocalServers* UpdaterTest::s_servers = nullptr;

TEST_F(UpdaterTest, FetchesManifestOverFtpWithLoginInUrl)
{
    Updater updater;
    CountingProgress progress(&updater);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(updater.FetchManifest(&progress, Ftp("/quorv/filelist.xml"), Collect));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found 1 files \nFound 1 mirrors. \n");
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(updater.m_fileList.version, "2.0");
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.maxFileCount, 0); // the list fills only after the transfer
    EXPECT_EQ(updater.FileCount(), 1);
}

// TLS on FTP: by default where the server offers it, so a server without it still
// serves; required, such a server is refused before the login goes out.
TEST_F(UpdaterTest, FtpTlsWhereOfferedOrRequired)
{
    struct Case {
        long level;
        bool fetched;
        std::vector<std::string> lines;
    } const cases[] = {
        {kFtpTlsLevel, true, {}},
        {CURLUSESSL_ALL, false, {"*SSL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g_lines.clear();
        Updater updater;
        TransferLimits limits;
        limits.ftpTls = c.level;
        updater.SetTransferLimits(limits);
        testing::internal::CaptureStdout();
        EXPECT_EQ(updater.FetchManifest(nullptr, Ftp("/quorv/filelist.xml"), Collect), c.fetched);
        testing::internal::GetCapturedStdout();
        ExpectLines(g_lines, c.lines);
    }
}

// The manifest may come compressed and is read decoded; a file arrives as served.
TEST_F(UpdaterTest, CompressedManifestIsDecodedFilesArriveAsServed)
{
    TempDir install;
    ScopedChdir here(install.Path());
    Updater updater;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(updater.FetchManifest(nullptr, Expand("{http}/gzip/quorv/filelist.xml"), Collect));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(updater.m_fileList.version, "2.0");
    updater.m_fileList.mirrors = {Expand("{http}/gzip/")};
    updater.m_fileList.files = {{"a.bin", "", 0}};
    EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
    EXPECT_EQ(install.Read("a.bin").substr(0, 2), "\x1f\x8b"); // the gzip stream, not its content
}

// The manifest is a C string: a NUL received with it ends its text.
TEST_F(UpdaterTest, ReceivedManifestEndsAtItsFirstNul)
{
    Updater updater;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(updater.FetchManifest(nullptr, Ftp("/quorv/with-nul.xml"), Collect));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(updater.FileCount(), 1);
    EXPECT_TRUE(g_lines.empty()) << testing::PrintToString(g_lines);
}

TEST_F(UpdaterTest, ManifestFailuresReportLibcurlTextAndReturnFalse)
{
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> lines;
    };
    const RefusingPort refusing;
    const std::string emptyUrl = Ftp("/quorv/empty.xml");
    const std::string missingUrl = Ftp("/quorv/missing.xml");
    const std::string pageUrl = Expand("{http}/status/404/filelist.xml");
    const Case cases[] = {
        {"login refused", Ftp("/quorv/filelist.xml", "wrong"), {"Access denied: 530"}},
        // Named without the login and its password.
        {"no such file", missingUrl,
         {"The manifest at " + missingUrl.substr(missingUrl.find('@') + 1) + " does not exist (The file does not exist)."}},
        {"nothing listening", "ftp://u:p@127.0.0.1:" + std::to_string(refusing.Port()) + "/quorv/filelist.xml", {"*Couldn't connect to server|Could not connect to server"}},
        // Named by what follows the login.
        {"empty manifest", emptyUrl, {"The manifest at " + emptyUrl.substr(emptyUrl.find('@') + 1) + " is empty."}},
        {"http error page", pageUrl,
         {"The manifest at " + pageUrl.substr(pageUrl.find("://") + 3) +
          " does not exist (The requested URL returned error: 404)."}},
        {"empty url", "", {"No URL set"}},
        {"a local file", "file:///etc/passwd", {"*Protocol \"file\" not supported|Protocol \"file\" is disabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        Updater updater;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(updater.FetchManifest(nullptr, c.url, Collect));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ExpectLines(g_lines, c.lines);
        for (const std::string& line : g_lines)
            EXPECT_EQ(line.find(LocalServers::kPassword), std::string::npos) << line;
    }
}

TEST_F(UpdaterTest, MirrorCases)
{
    struct Case {
        const char* name;
        std::vector<std::string> mirrors;
        std::vector<FileEntry> files;
        std::vector<std::string> lines;
        int fetched;
        const char* local;   // the file checked afterwards
        const char* content; // its content afterwards, nullptr: must not exist
    } const cases[] = {
        {"first fails, second delivers", {"{http}/status/404/", "{http}/files/", "{http}/never/"}, {{"a.bin", "", 0}},
         {"Downloading a.bin", "The requested URL returned error: 404", "Downloading a.bin"}, 1, "a.bin", "new content of a"},
        {"no mirrors", {}, {{"a", "", 0}, {"b", "", 0}}, {"Unable to update a", "Unable to update b"}, 0, "a", nullptr},
        {"base without slash", {"{http}/files/pre"}, {{"fix.bin", "", 0}}, {"Downloading fix.bin"}, 1, "fix.bin", "prefixed"},
        {"missing folders are made", {"{http}/files/"}, {{"a.bin", "new\\maps\\", 0}}, {"Downloading a.bin"}, 1,
         "new/maps/a.bin", "new content of a"},
        {"empty name and localpath", {"{http}/files/"}, {{"", "", 0}}, {"Unable to update "}, 0, ".quorv-part", nullptr},
        {"same file twice", {"{http}/files/"}, {{"a.bin", "", 0}, {"a.bin", "", 0}},
         {"Downloading a.bin", "Downloading a.bin"}, 2, "a.bin", "new content of a"},
        {"zero-byte remote", {"{http}/files/"}, {{"zero.bin", "", 0}}, {"Downloading zero.bin"}, 1, "zero.bin", ""},
        {"500 then ftp mirror", {"{http}/status/500/", "{ftp}/"}, {{"a.bin", "sub/", 0}},
         {"Downloading a.bin", "The requested URL returned error: 500", "Downloading a.bin"}, 1, "sub/a.bin", "new content of a"},
        {"redirects followed", {"{http}/redirect/3/"}, {{"a.bin", "", 0}}, {"Downloading a.bin"}, 1, "a.bin", "new content of a"},
        {"too many redirects", {"{http}/redirect/11/"}, {{"a.bin", "", 0}},
         {"Downloading a.bin", "Maximum (10) redirects followed", "Unable to update a.bin"}, 0, "a.bin", "old"},
        {"the program named in every request", {"{http}/agent/"}, {{"agent.txt", "", 0}}, {"Downloading agent.txt"}, 1,
         "agent.txt", QUORV_USER_AGENT},
        {"a name's own %, on a strict server", {"{http}/strict/"}, {{"rate 100%.cfg", "", 0}},
         {"Downloading rate 100%.cfg"}, 1, "rate 100%.cfg", "rate"},
        {"a name's own % and + & =, over FTP", {"{ftp}/"}, {{"rate 100%.cfg", "", 0}, {"a+b&c=d.cfg", "", 0}},
         {"Downloading rate 100%.cfg", "Downloading a+b&c=d.cfg"}, 2, "rate 100%.cfg", "rate"},
        {"+ & = in a name, after a query", {"{http}/dl?file="}, {{"a+b&c=d.cfg", "", 0}}, {"Downloading a+b&c=d.cfg"}, 1,
         "a+b&c=d.cfg", "form"},
        {"file mirror refused", {"file:///etc/"}, {{"passwd", "", 0}},
         {"Downloading passwd", "*Protocol \"file\" not supported|Protocol \"file\" is disabled", "Unable to update passwd"},
         0, "passwd", nullptr},
        {"redirect to file: refused", {"{http}/redirect-to/file%3A%2F%2F%2Fetc%2F"}, {{"passwd", "", 0}},
         {"Downloading passwd", "*Protocol \"file\" not supported|Protocol \"file\" is disabled", "Unable to update passwd"}, 0, "passwd", nullptr},
        {"cut body keeps previous copy", {"{http}/cut/"}, {{"big.bin", "", 0}},
         {"Downloading big.bin", "*transfer closed with 100000 bytes remaining|end of response with 100000 bytes missing", "Unable to update big.bin"}, 0, "big.bin", "old"},
        {"cut body, next mirror delivers", {"{http}/cut/", "{http}/files/"}, {{"a.bin", "", 0}},
         {"Downloading a.bin", "*transfer closed with|end of response with", "Downloading a.bin"}, 1, "a.bin", "new content of a"},
        {"name that is not URL text, HTTP", {"{http}/files/"}, {{kOddName, "", 0}},
         {std::string("Downloading ") + kOddName}, 1, kOddName, "odd"},
        {"name that is not URL text, FTP", {"{ftp}/"}, {{kOddName, "", 0}}, {std::string("Downloading ") + kOddName}, 1,
         kOddName, "odd"},
        {"climbing out refused", {"{http}/files/"}, {{"a.bin", "..\\", 0}}, {kOutside, "Unable to update a.bin"}, 0, "a.bin", "old"},
        {"absolute path refused", {"{http}/files/"}, {{"a.bin", "/tmp/", 0}}, {kOutside, "Unable to update a.bin"}, 0, "a.bin", "old"},
        {"drive letter refused", {"{http}/files/"}, {{"a.bin", "C:\\", 0}}, {kOutside, "Unable to update a.bin"}, 0, "a.bin", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir install;
        install.MakeDir("sub");
        install.Write("a.bin", "old");
        install.Write("big.bin", "old");
        ScopedChdir here(install.Path());
        {
            Updater updater;
            RunUpdate(updater, c.mirrors, c.files);
            EXPECT_EQ(updater.FilesFetched(), c.fetched);
            EXPECT_EQ(updater.FileCount(), static_cast<int>(c.files.size()));
        }
        ExpectLines(g_lines, c.lines);
        if (c.content == nullptr)
            EXPECT_FALSE(install.Exists(c.local));
        else
            EXPECT_EQ(install.Read(c.local), c.content);
        for (const char* name : {"a.bin", "big.bin", "sub/a.bin", "fix.bin", "zero.bin"})
            EXPECT_FALSE(install.Exists(ReplacementFile::TemporaryPathFor(name))) << name;
    }
}

TEST_F(UpdaterTest, StalledServerFailsAndNextMirrorIsTried)
{
    TempDir install;
    install.Write("a.bin", "old");
    ScopedChdir here(install.Path());
    Updater updater;
    TransferLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    updater.SetTransferLimits(limits);
    RunUpdate(updater, {"{http}/stall/", "{http}/files/"}, {{"a.bin", "", 0}});
    ExpectLines(g_lines, {"Downloading a.bin",
                          "Operation too slow. Less than 1024 bytes/sec transferred the last 1 seconds",
                          "*failed; it is not tried again in this run.", "Downloading a.bin"});
    EXPECT_EQ(updater.FilesFetched(), 1);
    EXPECT_EQ(install.Read("a.bin"), "new content of a");
}

TEST_F(UpdaterTest, UpToDateFilesAreNotFetched)
{
    TempDir install;
    install.Write("a.bin", "123456789");
    ScopedChdir here(install.Path());
    Updater updater;
    RunUpdate(updater, {"{http}/files/"}, {{"a.bin", "", 0xCBF43926u}});
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(updater.FileCount(), 0);
    EXPECT_EQ(updater.FilesFetched(), 0);
    EXPECT_FALSE(install.Exists("errors.txt"));
}

TEST_F(UpdaterTest, NullCallbackGivesSameTransfersAndNoLine)
{
    TempDir install;
    ScopedChdir here(install.Path());
    Updater updater;
    RunUpdate(updater, {"{http}/status/404/", "{http}/files/"}, {{"a.bin", "", 0}, {"nodir/x", "", 0}}, nullptr);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(updater.FilesFetched(), 1);
    EXPECT_EQ(install.Read("a.bin"), "new content of a");
}

TEST_F(UpdaterTest, RunsResolveAgainstTheDirectoryTheyStartedIn)
{
    TempDir install;
    install.MakeDir("elsewhere");
    ScopedChdir here(install.Path());
    Updater updater;
    ScopedChdir moved(install / "elsewhere");
    RunUpdate(updater, {"{http}/files/"}, {{"a.bin", "", 0}});
    EXPECT_EQ(install.Read("a.bin"), "new content of a");
    EXPECT_FALSE(install.Exists("elsewhere/a.bin"));
}
