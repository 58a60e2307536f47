// Downloads are checked before they replace anything, bounded by the manifest's size,
// never written through a planted link, continued where an earlier attempt stopped,
// and honest about what failed: against the real test servers.
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ExpectLines.h"
#include "LocalServers.h"
#include "OneEntryRun.h"
#include "ReplacementFile.h"
#include "Updater.h"

namespace {

constexpr size_t kRangedSize = 200000; // the cut mirror delivers the first half

// Bytes that differ at every offset, so that a piece in the wrong place is caught.
std::string Ranged()
{
    std::string bytes(kRangedSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

#ifndef _WIN32
// A small file system mounted over a folder for one test, unmounted however it ends.
class ScopedMount {
public:
    ScopedMount(const std::string& path, const char* options) : m_path(path)
    {
        m_mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~ScopedMount()
    {
        if (m_mounted)
            umount(m_path.c_str());
    }
    bool Mounted() const { return m_mounted; }
    bool MakeReadOnly() { return mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string m_path;
    bool m_mounted = false;
};
#endif

class TrustedDownloadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_servers = new LocalServers;
        const TempDir& remote = s_servers->Remote();
        remote.Write("a.bin", "new content of a");
        remote.Write("ranged.bin", Ranged());
        remote.MakeDir("quorv");
        // One byte over the limit, announced by FTP's SIZE; the endless HTTP body is not.
        std::ofstream(remote / "quorv/huge.xml", std::ios::binary).seekp(kManifestLimitBytes).put('x');
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { g_lines.clear(); }

    static int Run(const TempDir& install, const std::vector<std::string>& mirrors, const FileEntry& entry)
    {
        return RunOneEntry(*s_servers, install, mirrors, entry, Collect);
    }

    static LocalServers* s_servers;
};

LocalServers* TrustedDownloadTest::s_servers = nullptr;

} // namespace

TEST_F(TrustedDownloadTest, MirrorBehaviours)
{
    const std::string a = "new content of a";
    const std::string ranged = Ranged();
    const std::string half = ranged.substr(0, kRangedSize / 2);
    const std::string failedCheck = "*failed its check: CRC-32 ";
    struct Case {
        const char* name;
        std::vector<std::string> mirrors;
        const char* file;
        bool withCrc; // the entry carries the remote file's CRC-32
        std::optional<uint64_t> size;
        std::string leftover; // in the temporary file before the run
        std::vector<std::string> lines;
        std::string content;                 // of the local file afterwards
        std::optional<std::string> leftAfter; // in the temporary file afterwards, if any
    } const cases[] = {
        {"wrong bytes, the next mirror delivers", {"{http}/corrupt/", "{http}/files/"}, "a.bin", true, {}, "",
         {"Downloading a.bin", failedCheck, "Downloading a.bin"}, a, {}},
        {"wrong bytes everywhere", {"{http}/corrupt/"}, "a.bin", true, {}, "",
         {"Downloading a.bin", failedCheck, "Unable to update a.bin"}, "old", {}},
        {"no CRC-32: installed unchecked", {"{http}/corrupt/"}, "a.bin", false, {}, "", {"Downloading a.bin"},
         "new cont0nt of a", {}},
        {"longer than its size", {"{http}/padded/"}, "a.bin", true, 16, "",
         {"Downloading a.bin", "a.bin is larger than the manifest's 16 bytes.", "Unable to update a.bin"}, "old", {}},
        {"longer, no size", {"{http}/padded/"}, "a.bin", true, {}, "",
         {"Downloading a.bin", failedCheck, "Unable to update a.bin"}, "old", {}},
        {"shorter than its size", {"{http}/files/"}, "a.bin", true, 20, "",
         {"Downloading a.bin", "a.bin has the wrong size: 16 bytes received, 20 expected.", "Unable to update a.bin"},
         "old", {}},
        {"endless body, with size", {"{http}/endless/"}, "a.bin", true, 16, "",
         {"Downloading a.bin", "a.bin is larger than the manifest's 16 bytes.", "Unable to update a.bin"}, "old", {}},
        {"cut: kept to be continued", {"{http}/cut/"}, "ranged.bin", true, {}, "",
         {"Downloading ranged.bin", "*transfer closed with 100000 bytes remaining|end of response with 100000 bytes missing", "Unable to update ranged.bin"},
         "old", half},
        {"cut, the next mirror continues", {"{http}/cut/", "{http}/files/"}, "ranged.bin", true, kRangedSize, "",
         {"Downloading ranged.bin", "*transfer closed|end of response", "Downloading ranged.bin"}, ranged, {}},
        {"leftover continued", {"{http}/files/"}, "ranged.bin", true, {}, half, {"Downloading ranged.bin"}, ranged, {}},
        {"continuation cut twice: the leftover goes, fetched whole", {"{http}/cut-continued/"}, "ranged.bin", true, {},
         half, {"Downloading ranged.bin", "*transfer closed|end of response", "*transfer closed|end of response"},
         ranged, {}},
        {"leftover continued over FTP", {"{ftp}/"}, "ranged.bin", true, {}, half, {"Downloading ranged.bin"}, ranged,
         {}},
        {"range ignored: fetched whole", {"{http}/norange/"}, "ranged.bin", true, {}, half, {"Downloading ranged.bin"},
         ranged, {}},
        {"continued but wrong: fetched whole", {"{http}/files/"}, "ranged.bin", true, {},
         std::string(kRangedSize / 2, 'x'), {"Downloading ranged.bin", failedCheck, "Downloading ranged.bin"}, ranged,
         {}},
        {"leftover is the whole file", {"{http}/files/"}, "ranged.bin", true, {}, ranged, {"Downloading ranged.bin"},
         ranged, {}},
        {"leftover longer than the size", {"{http}/files/"}, "ranged.bin", true, kRangedSize, ranged + "zz",
         {"Downloading ranged.bin"}, ranged, {}},
        {"no CRC-32: leftover not continued", {"{http}/files/"}, "ranged.bin", false, {}, half,
         {"Downloading ranged.bin"}, ranged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir install;
        install.Write(c.file, "old");
        const std::string temporary = ReplacementFile::TemporaryPathFor(c.file);
        if (!c.leftover.empty())
            install.Write(temporary, c.leftover);
        const std::string remote = s_servers->Remote().Read(c.file);
        const int fetched = Run(install, c.mirrors, {c.file, "", c.withCrc ? CrcOf(remote) : 0u, c.size});
        ExpectLines(g_lines, c.lines);
        EXPECT_EQ(fetched, c.content == "old" ? 0 : 1);
        EXPECT_EQ(install.Read(c.file), c.content);
        ASSERT_EQ(install.Exists(temporary), c.leftAfter.has_value());
        if (c.leftAfter) {
            EXPECT_EQ(install.Read(temporary), *c.leftAfter);
        }
    }
}

// Two runs, as a user would see them: the first is cut at half, the second asks the
// mirror for the remainder only.
TEST_F(TrustedDownloadTest, CutDownloadIsContinuedWithARangeRequest)
{
    TempDir logs;
    ServerProcess logged("http_mirror.py", {s_servers->Remote().Path(), logs / "requests"});
    const std::string base = "http://" + logged.Base();
    TempDir install;
    const FileEntry entry{"ranged.bin", "", CrcOf(Ranged())};
    EXPECT_EQ(Run(install, {base + "/cut/"}, entry), 0);
    EXPECT_EQ(install.Read(ReplacementFile::TemporaryPathFor("ranged.bin")).size(), kRangedSize / 2);
    g_lines.clear();
    EXPECT_EQ(Run(install, {base + "/files/"}, entry), 1);
    ExpectLines(g_lines, {"Downloading ranged.bin"});
    EXPECT_EQ(install.Read("ranged.bin"), Ranged());
    EXPECT_FALSE(install.Exists(ReplacementFile::TemporaryPathFor("ranged.bin")));
    EXPECT_EQ(logs.Read("requests"), "/cut/ranged.bin - 1\n/files/ranged.bin bytes=100000- 1\n");
}

#ifndef _WIN32 // links, read-only and small mounts are Linux's
// A link planted at the temporary name or at the target, pointing outside the
// installation: the file outside stays as it was, whether the download works or not.
TEST_F(TrustedDownloadTest, PlantedLinksChangeNothingOutside)
{
    struct Case {
        const char* name;
        const char* linkAt;
        bool hard; // a second name of the outside file, which would look like a leftover
        const char* mirror;
        bool installed;
    } const cases[] = {
        {"link at the temporary name", ".a.bin.quorv-part", false, "{http}/files/", true},
        {"link at the temporary name, download fails", ".a.bin.quorv-part", false, "{http}/status/404/", false},
        {"hard link at the temporary name", ".a.bin.quorv-part", true, "{http}/files/", true},
        {"link at the target", "a.bin", false, "{http}/files/", true},
        {"link at the target, download fails", "a.bin", false, "{http}/status/404/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir outside;
        outside.Write("victim", "outside");
        TempDir install;
        if (std::string(c.linkAt) != "a.bin")
            install.Write("a.bin", "old");
        const auto makeLink = c.hard ? link : symlink;
        ASSERT_EQ(makeLink((outside / "victim").c_str(), (install / c.linkAt).c_str()), 0);
        Run(install, {c.mirror}, {"a.bin", "", CrcOf("new content of a")});
        EXPECT_EQ(outside.Read("victim"), "outside");
        struct stat info {};
        if (c.installed) {
            ASSERT_EQ(lstat((install / "a.bin").c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(install.Read("a.bin"), "new content of a");
        }
    }
}

// Where the file cannot be written, one line says why, and no mirror is tried for it.
TEST_F(TrustedDownloadTest, LocalWriteFailuresSayWhy)
{
    TempDir install;
    install.Write("plain", "a file, not a folder");
    Run(install, {"{http}/files/", "{http}/files/"}, {"a.bin", "plain\\", 0});
    ExpectLines(g_lines, {"Cannot write plain/a.bin: Not a directory", "Unable to update a.bin"});

    g_lines.clear();
    install.MakeDir("ro");
    ScopedMount mount(install / "ro", "size=64k");
    install.Write("ro/a.bin", "old");
    // A read-only mount where it can be made (root ignores permission bits), else the bits.
    if (!mount.Mounted() || !mount.MakeReadOnly()) {
        ASSERT_EQ(chmod((install / "ro").c_str(), 0555), 0);
    }
    Run(install, {"{http}/files/", "{http}/files/"}, {"a.bin", "ro/", CrcOf("new content of a")});
    ExpectLines(g_lines, {"*Cannot write ro/a.bin: ", "Unable to update a.bin"});
    EXPECT_EQ(install.Read("ro/a.bin"), "old");
    chmod((install / "ro").c_str(), 0755);
}

// Without a size in the manifest an endless body can only fill the disk; the previous
// copy survives and the space comes back. The disk fills within the first MiB, written
// in place, or past it, where a helper writes and the transfer learns of the refusal
// at a later piece.
TEST_F(TrustedDownloadTest, EndlessBodyWithoutSizeOnlyFillsTheDisk)
{
    for (const char* size : {"size=256k", "size=1536k"}) {
        SCOPED_TRACE(size);
        g_lines.clear();
        TempDir install;
        install.MakeDir("small");
        ScopedMount mount(install / "small", size);
        if (!mount.Mounted())
            GTEST_SKIP() << "cannot mount a small file system here";
        install.Write("small/a.bin", "old");
        EXPECT_EQ(Run(install, {"{http}/endless/"}, {"a.bin", "small/", CrcOf("new content of a")}), 0);
        ExpectLines(g_lines, {"Downloading a.bin", "Cannot write small/a.bin: No space left on device",
                              "Unable to update a.bin"});
        EXPECT_EQ(install.Read("small/a.bin"), "old");
        EXPECT_FALSE(install.Exists("small/" + ReplacementFile::TemporaryPathFor("a.bin")));
    }
}
#endif

TEST_F(TrustedDownloadTest, ManifestOverTheLimitIsRefused)
{
    for (const std::string& url :
         {s_servers->FtpUrl("/quorv/huge.xml"), s_servers->Expand("{http}/endless/filelist.xml")}) {
        SCOPED_TRACE(url);
        g_lines.clear();
        Updater updater;
        EXPECT_FALSE(updater.FetchManifest(nullptr, url, Collect));
        ExpectLines(g_lines, {"The manifest is larger than 64 MiB."});
    }
}
