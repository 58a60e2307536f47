// Release 1 is installed by a first run, release 2 by a second: what release 2 no
// longer lists goes, unless a player changed, replaced or linked it, a setting or the
// release keeps it, or the run did not bring every file in. Each row ends with the
// exact tree of the folder and what the server sent, over nginx and over FTP.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "CrcOf.h"
#include "DeltaRelease.h"
#include "LocalPath.h"
#include "ReleaseRecord.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

// A file of a release or of the folder: its path and bytes. In a tree, a link's bytes
// are "->" and its target, a folder's are "/".
struct File {
    std::string path;
    std::string bytes;
    bool map = false; // published with a block map
    bool unsized = false; // listed with no size
};
using Files = std::vector<File>;

const std::string kFolder = "/";
const std::string kPak = Noise(300000, 3);
const std::string kPlayerMade = "the player's own config";
// A pak big enough for a block map, and the same pak with 1 MiB in its middle changed.
const std::string kMapsV3 = Noise(4 << 20, 5);
const std::string kMapsV4 = Spliced(kMapsV3, 1 << 20, 1 << 20, Noise(1 << 20, 6));

enum class Between {
    Nothing,
    PlayerChangesDropped, // quorv/old.pk3 gets other bytes
    LinkReplacesDropped,  // quorv/old.pk3 becomes a link to the player's file
    RecordDeleted,        // a folder that was never recorded
    PlayerAddsToFolder,   // quorv/maps/mine.cfg beside a file that is dropped
    RecordSpoiled,        // the record holds a line this program never writes
};

struct DropCase {
    const char* name;
    Files first;
    Files second;
    const char* attributes; // on release 2's update element
    const char* keep;       // the player's setting to keep dropped files, "" when not given
    Between between;
    const char* missing; // a file of release 2 the mirror lacks at first: that run fails, the next one finishes
    Files tree;          // the folder at the end
    std::vector<std::string> lines; // among the last run's lines ("*" for any text)
    int removed;
    uint64_t bytes; // body bytes the server sent for the release 2 runs
    bool delta = false; // over HTTP only part of the bytes comes: bytes is then an upper bound there
    uint64_t ftpBytes = 0; // with delta: what FTP, which takes no delta, sends
};

const File kA1{"quorv/a.pk3", "a, release 1"};
const File kA2{"quorv/a.pk3", "a, release 2"};
const File kOld{"quorv/old.pk3", "old, in release 1 only"};
const File kNew{"quorv/new.pk3", "new in release 2"};
const File kOldUnsized{"quorv/old.pk3", "old, in release 1 only", false, true};
const File kPlayer{"quorv/player.cfg", kPlayerMade};
const std::string kRemovedOld = "Removed quorv/old.pk3: the release no longer has it.";

const DropCase kCases[] = {
    {"DroppedFileGoes", {kA1, kOld}, {kA2}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size()},
    // Its size is taken from the download that installed it.
    {"DroppedFileListedWithoutSizeGoes", {kA1, kOldUnsized}, {kA2}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size()},
    {"ChangedDroppedFileStays", {kA1, kOld}, {kA2}, "", "", Between::PlayerChangesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {"quorv/old.pk3", "OLD, IN RELEASE 1 ONLY"}},
     {"Kept quorv/old.pk3, which the release no longer has: it changed since the updater installed it."}, 0,
     kA2.bytes.size()},
#ifndef _WIN32
    {"LinkedDroppedFileStays", {kA1, kOld}, {kA2}, "", "", Between::LinkReplacesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {"quorv/old.pk3", "->player.cfg"}},
     {"Kept quorv/old.pk3, which the release no longer has: it is a link now, not the file the updater installed."},
     0, kA2.bytes.size()},
#endif
    {"FolderLeftEmptyGoes", {kA1, {"quorv/maps/v1/old.pk3", "old map"}}, {kA1}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer}, {"Removed quorv/maps/v1/old.pk3: the release no longer has it."}, 1, 0},
    {"FolderWithAPlayersFileStays", {kA1, {"quorv/maps/old.pk3", "old map"}}, {kA1}, "", "",
     Between::PlayerAddsToFolder, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/mine.cfg", kPlayerMade}},
     {"Removed quorv/maps/old.pk3: the release no longer has it."}, 1, 0},
    {"ReleaseMarkedToKeep", {kA1, kOld}, {kA2}, " keepdropped=\"yes\"", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"Kept quorv/old.pk3, which the release no longer has: the release keeps the files it no longer lists."}, 0,
     kA2.bytes.size()},
    {"PlayerKeepsDropped", {kA1, kOld}, {kA2}, "", "QUORV_KEEP_REMOVED is set", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"Kept quorv/old.pk3, which the release no longer has: QUORV_KEEP_REMOVED is set."}, 0, kA2.bytes.size()},
    {"FailedRunRemovesNothingTheNextFinishes", {kA1, kOld}, {kA2, kNew}, "", "", Between::Nothing, "quorv/new.pk3",
     {{"quorv", kFolder}, kA2, kNew, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size() + kNew.bytes.size()},
    {"FolderWithoutRecordKeepsAll", {kA1, kOld}, {kA2}, "", "", Between::RecordDeleted, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld}, {}, 0, kA2.bytes.size()},
    {"UnusableRecordRemovesNothing", {kA1, kOld}, {kA2}, "", "", Between::RecordSpoiled, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"The release record .quorv-release in this folder cannot be used (it was not written by this updater for this "
      "folder); no file that a release dropped is removed."},
     0, kA2.bytes.size()},
    {"MovedToANewFolderFetchesNothing", {kA1, {"quorv/maps-v3.pk3", kPak}}, {kA1, {"quorv/maps/v3.pk3", kPak}}, "",
     "", Between::Nothing, "", {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/v3.pk3", kPak}},
     {"quorv/maps/v3.pk3: taken from quorv/maps-v3.pk3.", "Removed quorv/maps-v3.pk3: the release no longer has it."},
     1, 0},
    {"MovedAndKeptIsCopied", {kA1, {"quorv/maps-v3.pk3", kPak}}, {kA1, {"quorv/maps/v3.pk3", kPak}}, "",
     "QUORV_KEEP_REMOVED is set", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/v3.pk3", kPak}, {"quorv/maps-v3.pk3", kPak}},
     {"quorv/maps/v3.pk3: taken from quorv/maps-v3.pk3.",
      "Kept quorv/maps-v3.pk3, which the release no longer has: QUORV_KEEP_REMOVED is set."},
     0, 0},
    {"RenamedPakWithAChangeIsADeltaFromItsOldName", {kA1, {"quorv/maps-v3.pk3", kMapsV3, true}},
     {kA1, {"quorv/maps-v4.pk3", kMapsV4, true}}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps-v4.pk3", kMapsV4}},
     {"quorv/maps-v4.pk3: * downloaded, * reused from quorv/maps-v3.pk3.",
      "Removed quorv/maps-v3.pk3: the release no longer has it."},
     1, (1 << 20) + (1 << 17), true, kMapsV4.size()},
    {"TwoReleasesSkipped", {kA1, kOld, {"quorv/b.pk3", "b, dropped in release 3"}}, {kA2}, "", "", Between::Nothing,
     "", {{"quorv", kFolder}, kA2, kPlayer},
     {kRemovedOld, "Removed quorv/b.pk3: the release no longer has it."}, 2, kA2.bytes.size()},
};

void PrintTo(const DropCase& row, std::ostream* out)
{
    *out << row.name;
}

enum class Server { Nginx, Ftp };

constexpr auto kLogDeadline = std::chrono::seconds(10);

bool LogHas(const std::string& log, const std::string& uri)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, uri.size() + 1, uri + " ") == 0)
            return true;
    }
    return false;
}

// Bytes nginx sent with a 200 or 206 for paths under prefix (a 404's page is no file).
uint64_t FileBytesSent(const std::string& log, const std::string& prefix)
{
    uint64_t sent = 0;
    std::ifstream in(log);
    for (std::string uri, status, range, bytes; in >> uri >> status >> range >> bytes;) {
        if (uri.compare(0, prefix.size(), prefix) == 0 && (status == "200" || status == "206"))
            sent += std::stoull(bytes);
    }
    return sent;
}

class DroppedFilesTest : public ::testing::TestWithParam<std::tuple<DropCase, Server>> {
protected:
    void SetUp() override { g_lines.clear(); }

    std::string Mirror(int release) const
    {
        const std::string folder = "/r" + std::to_string(release) + "/";
        return std::get<1>(GetParam()) == Server::Nginx ? "http://" + m_nginx.Base() + "/files" + folder
                                                         : "ftp://player:secret@" + m_ftp.Base() + folder;
    }

    // Puts the files on the mirrors under rN/ and returns the manifest that lists them.
    std::string Publish(int release, const Files& files, const char* attributes, const std::string& missing)
    {
        std::string text = "<document><update version=\"" + std::to_string(release) + "\"" + attributes +
                           "><mirrors><m url=\"" + Mirror(release) + "\"/></mirrors><files>";
        for (const File& file : files) {
            const std::string remote = "r" + std::to_string(release) + "/" + file.path;
            std::filesystem::create_directories(std::filesystem::path(m_remote / remote).parent_path());
            if (file.path != missing)
                m_remote.Write(remote, file.bytes);
            text += "<f name=\"" + file.path + "\" crc=\"" + std::to_string(CrcOf(file.bytes)) + "\"";
            if (!file.unsized)
                text += " size=\"" + std::to_string(file.bytes.size()) + "\"";
            if (file.map) {
                const std::string map = MapOf(file.bytes);
                m_remote.Write(remote + ".quorv-map", map);
                text += " map=\"" + file.path + ".quorv-map\" mapsize=\"" + std::to_string(map.size()) +
                        "\" mapsha256=\"" + Sha256Of(map) + "\"";
            }
            text += "/>";
        }
        return text + "</files></update></document>\n";
    }

    struct RunResult {
        bool allIn = false;
        int removed = 0;
        uint64_t bytes = 0;
    };

    RunResult Run(const std::string& manifest, const char* keep)
    {
        RunResult result;
        {
            ScopedChdir here(m_install.Path());
            Updater updater;
            updater.SetRecordKeyFile(m_settings / "record-key");
            updater.KeepDroppedFiles(keep);
            EXPECT_TRUE(updater.m_fileList.Parse(manifest.c_str(), nullptr));
            EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
            result = {updater.FilesFetched() == updater.FileCount(), updater.FilesRemoved(), updater.BytesFetched()};
        }
        WaitForLog();
        return result;
    }

    // nginx logs a request once it has sent it, which may be after the client has it
    // all: one request more, asked after the run, is logged after every one of the run.
    void WaitForLog()
    {
        const std::string mark = "/files/mark-" + std::to_string(++m_marks);
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        curl_easy_setopt(curl, CURLOPT_URL, ("http://" + m_nginx.Base() + mark).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const auto deadline = std::chrono::steady_clock::now() + kLogDeadline;
        while (!LogHas(m_logs / "access.log", mark) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(LogHas(m_logs / "access.log", mark)) << "nginx logged no request for " << mark;
    }

    // Every file, link and folder in the installation but the updater's own record and
    // lock (a file on Windows).
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> tree;
        const std::filesystem::path root = std::filesystem::u8path(m_install.Path());
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            const std::string path = item.path().lexically_relative(root).generic_u8string();
            if (path == kRecordFileName || path == kLockFileName)
                continue;
            if (item.is_symlink())
                tree[path] = "->" + std::filesystem::read_symlink(item.path()).generic_u8string();
            else if (item.is_directory())
                tree[path] = kFolder;
            else
                tree[path] = m_install.Read(path);
        }
        return tree;
    }

    static std::map<std::string, std::string> TreeOf(const Files& files)
    {
        std::map<std::string, std::string> tree;
        for (const File& file : files)
            tree[file.path] = file.bytes;
        return tree;
    }

    static std::string Shown(const std::map<std::string, std::string>& tree)
    {
        std::string shown;
        for (const auto& [path, bytes] : tree)
            shown += "\n  " + path + (bytes == kFolder ? "/" : " (" + std::to_string(bytes.size()) + " bytes)");
        return shown;
    }

    TempDir m_remote;
    TempDir m_logs;
    TempDir m_install;
    TempDir m_settings; // the user's, where the record's key is kept
    ServerProcess m_nginx{"nginx_mirror.py", {m_remote.Path(), m_logs / "access.log"}};
    ServerProcess m_ftp{"ftp_server.py", {m_remote.Path(), "player", "secret"}};
    int m_marks = 0;
};

TEST_P(DroppedFilesTest, EndsWithExactlyTheRelease)
{
    const DropCase& row = std::get<0>(GetParam());
    const bool http = std::get<1>(GetParam()) == Server::Nginx;
    m_install.MakeDir("quorv");
    m_install.Write(kPlayer.path, kPlayer.bytes);
    const RunResult first = Run(Publish(1, row.first, "", ""), "");
    ASSERT_TRUE(first.allIn) << "release 1 did not install";
    ASSERT_TRUE(m_install.Exists(kRecordFileName)) << "a release installed whole was not recorded";

    switch (row.between) {
    case Between::Nothing:
        break;
    case Between::PlayerChangesDropped:
        // The same length: only its bytes tell it changed.
        m_install.Write("quorv/old.pk3", "OLD, IN RELEASE 1 ONLY");
        break;
    case Between::LinkReplacesDropped:
        std::filesystem::remove(m_install / "quorv/old.pk3");
        std::filesystem::create_symlink("player.cfg", m_install / "quorv/old.pk3");
        break;
    case Between::RecordDeleted:
        std::filesystem::remove(m_install / kRecordFileName);
        break;
    case Between::PlayerAddsToFolder:
        m_install.Write("quorv/maps/mine.cfg", kPlayerMade);
        break;
    case Between::RecordSpoiled: {
        const std::string record = m_install.Read(kRecordFileName);
        const size_t second = record.find('\n', record.find('\n') + 1);
        m_install.Write(kRecordFileName, record.substr(0, second + 1) + "not a line of ours\n" + record.substr(second + 1));
        break;
    }
    }
    g_lines.clear();
    const std::string manifest = Publish(2, row.second, row.attributes, row.missing);
    RunResult second = Run(manifest, row.keep);
    uint64_t bytes = second.bytes;
    if (*row.missing != '\0') {
        EXPECT_FALSE(second.allIn);
        EXPECT_EQ(0, second.removed);
        // Release 1's files are all still there beside what release 2 brought so far.
        for (const File& file : row.first)
            EXPECT_TRUE(m_install.Exists(file.path)) << file.path << " went in a run that failed";
        m_remote.Write(std::string("r2/") + row.missing,
                       std::find_if(row.second.begin(), row.second.end(), [&](const File& file) {
                           return file.path == row.missing;
                       })->bytes);
        g_lines.clear();
        second = Run(manifest, row.keep);
        bytes += second.bytes;
    }
    EXPECT_TRUE(second.allIn);
    EXPECT_EQ(row.removed, second.removed);

    const auto tree = Tree();
    EXPECT_TRUE(tree == TreeOf(row.tree)) << "the folder holds:" << Shown(tree) << "\nnot:" << Shown(TreeOf(row.tree));
    std::string shown;
    for (const std::string& line : g_lines)
        shown += "\n  " + line;
    // FTP takes no delta: the renamed pak comes whole there, with no line of reuse.
    std::vector<std::string> wanted;
    for (const std::string& line : row.lines) {
        if (http || line.find(" reused from ") == std::string::npos)
            wanted.push_back(line);
    }
    for (const std::string& line : wanted)
        EXPECT_TRUE(AnyLike(g_lines, line)) << "no line \"" << line << "\" in:" << shown;
    int removedLines = 0, keptLines = 0;
    for (const std::string& line : g_lines) {
        removedLines += line.compare(0, 8, "Removed ") == 0 ? 1 : 0;
        keptLines += line.compare(0, 5, "Kept ") == 0 ? 1 : 0;
    }
    EXPECT_EQ(row.removed, removedLines) << shown;
    const bool recordRefused = row.between == Between::RecordSpoiled;
    const int reuseLines = static_cast<int>(std::count_if(wanted.begin(), wanted.end(), [](const std::string& line) {
        return line.find(": taken from ") != std::string::npos || line.find(" reused from ") != std::string::npos;
    }));
    EXPECT_EQ(static_cast<int>(wanted.size()) - row.removed - (recordRefused ? 1 : 0) - reuseLines, keptLines)
        << shown;
    if (!recordRefused) {
        EXPECT_FALSE(AnyLike(g_lines, "The release record*")) << shown;
    }
    // The release now in place is the one recorded.
    std::vector<RecordedFile> recorded;
    bool found = false;
    std::string problem;
    RecordKey key(m_settings / "record-key");
    EXPECT_TRUE(ReadReleaseRecord(m_install.Path(), key, recorded, found, problem)) << problem;
    EXPECT_EQ(row.second.size(), recorded.size());

    const uint64_t sent = http ? FileBytesSent(m_logs / "access.log", "/files/r2/") : bytes;
    if (row.delta && http)
        EXPECT_LE(sent, row.bytes);
    else
        EXPECT_EQ(row.delta ? row.ftpBytes : row.bytes, sent);
}

INSTANTIATE_TEST_SUITE_P(Releases, DroppedFilesTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Server::Nginx, Server::Ftp)),
                         [](const ::testing::TestParamInfo<std::tuple<DropCase, Server>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Server::Nginx ? "_Nginx" : "_Ftp");
                         });

#ifndef _WIN32
// kill -9 in the middle of release 2's file pass leaves release 1 whole (its files, its
// record), and the next run brings release 2 in and only then removes what it dropped.
TEST(KilledReleaseTest, OldReleaseStaysAndTheNextRunFinishes)
{
    constexpr int kKillDeadlineSeconds = 30;
    TempDir remote, logs, install, settings;
    ServerProcess nginx("nginx_mirror.py", {remote.Path(), logs / "access.log"});
    const std::string big1 = Noise(1 << 20, 1), big2 = Noise(1 << 20, 2);
    const auto manifest = [&](const std::string& mirror, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string text = "<document><update version=\"1\"><mirrors><m url=\"http://" + nginx.Base() + mirror +
                           "\"/></mirrors><files>";
        for (const auto& [name, bytes] : files)
            text += "<f name=\"" + name + "\" crc=\"" + std::to_string(CrcOf(bytes)) + "\" size=\"" +
                    std::to_string(bytes.size()) + "\"/>";
        return text + "</files></update></document>\n";
    };
    const auto run = [&](const std::string& text) {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetRecordKeyFile(settings / "record-key");
        EXPECT_TRUE(updater.m_fileList.Parse(text.c_str(), nullptr));
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        return updater.FilesFetched() == updater.FileCount();
    };
    remote.MakeDir("r1");
    remote.MakeDir("r2");
    remote.Write("r1/big.pk3", big1);
    remote.Write("r1/old.pk3", "old");
    remote.Write("r2/big.pk3", big2);
    ASSERT_TRUE(run(manifest("/files/r1/", {{"big.pk3", big1}, {"old.pk3", "old"}})));
    const std::string record1 = install.Read(kRecordFileName);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        run(manifest("/slow/r2/", {{"big.pk3", big2}}));
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kKillDeadlineSeconds);
    bool caught = false;
    while (!(caught = install.Read(".big.pk3.quorv-part").size() > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "release 2 was not seen arriving within " << kKillDeadlineSeconds << " s";
    EXPECT_TRUE(install.Read("big.pk3") == big1) << "release 1's big.pk3 changed";
    EXPECT_EQ("old", install.Read("old.pk3"));
    EXPECT_EQ(record1, install.Read(kRecordFileName));

    g_lines.clear();
    ASSERT_TRUE(run(manifest("/files/r2/", {{"big.pk3", big2}})));
    EXPECT_TRUE(install.Read("big.pk3") == big2);
    EXPECT_FALSE(install.Exists("old.pk3"));
    EXPECT_TRUE(AnyLike(g_lines, "Removed old.pk3: the release no longer has it."));
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::u8path(install.Path())))
        left.push_back(item.path().filename().u8string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{kRecordFileName, "big.pk3"}), left);
}
#endif

} // namespace
