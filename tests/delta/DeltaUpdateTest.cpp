// A big file that changed a little comes as a delta: the blocks of the old copy are
// reused wherever they sit, only the rest is fetched as ranges from nginx, and the
// result is checked whole. Whatever a delta cannot do (nginx without ranges, our
// hostile mirror's ways with them) falls back to a whole download from the same
// mirror. Each row ends with the new file's exact bytes; the server's own log says
// how much it sent. Entries an attacker writes end the run for no other file.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockMap.h"
#include "CollectedLines.h"
#include "CrcOf.h"
#include "DeltaUpdate.h"
#include "DeltaRelease.h"
#include "OneEntryRun.h"
#include "ServerProcess.h"
#include "Sha256.h"
#include "TempDir.h"
#include "TransferFunctors.h"
#include "Updater.h"

namespace {

constexpr size_t kOldSize = 2 << 20;
constexpr const char* kName = "big.pak";

// Requests our hostile mirror logged for the file, with and without a Range header.
struct Asked {
    int ranges = 0;
    int whole = 0;
};

Asked ReadMirrorLog(const std::string& path)
{
    Asked asked;
    std::ifstream in(path);
    for (std::string uri, range, active; in >> uri >> range >> active;) {
        if (uri.size() < std::string(kName).size() || uri.compare(uri.size() - 7, 7, kName) != 0)
            continue;
        (range != "-" ? asked.ranges : asked.whole) += 1;
    }
    return asked;
}

enum class MapGiven { Own, WrongDigest, OfAnotherFile, Missing };
enum class Server { Nginx, Hostile };

struct DeltaCase {
    const char* name;
    std::function<std::string(const std::string& old)> change;
    MapGiven map;
    const char* mirrorPath;
    bool delta;     // the file comes as a delta: far less than its size is sent
    const char* line; // a status line the run must show, or empty
    Server server = Server::Nginx;
    const char* absent = ""; // a status line the run must not show, or empty
};

const DeltaCase kCases[] = {
    {"ChangedBlocksInTheMiddle",
     [](const std::string& old) {
         std::string changed = Spliced(old, 700000, 9000, Noise(9000, 2));
         return Spliced(changed, 1300001, 20000, Noise(20000, 3));
     },
     MapGiven::Own, "/files/", true, "big.pak: * downloaded, * reused."},
    {"InsertionNearTheStart", [](const std::string& old) { return Spliced(old, 1234, 0, Noise(5000, 4)); },
     MapGiven::Own, "/files/", true, "big.pak: * downloaded, * reused."},
    {"Truncated", [](const std::string& old) { return old.substr(0, 1500000); }, MapGiven::Own, "/files/", true,
     ""},
    {"Extended", [](const std::string& old) { return old + Noise(300000, 5); }, MapGiven::Own, "/files/", true, ""},
    {"NothingInCommon", [](const std::string& old) { return Noise(old.size(), 6); }, MapGiven::Own, "/files/",
     false, "big.pak: * downloaded, 0 bytes reused."},
    {"MapDoesNotMatchItsEntry", [](const std::string& old) { return Spliced(old, 5000, 10, "0123456789"); },
     MapGiven::WrongDigest, "/files/", false,
     "The block map of big.pak is not used: it does not match its entry."},
    {"MapOfAnotherFileFailsTheCheck", [](const std::string& old) { return Spliced(old, 5000, 10, "0123456789"); },
     MapGiven::OfAnotherFile, "/files/", false, "big.pak failed its check: CRC-32 *"},
    {"ServerAnswersRangesWithTheWholeFile",
     [](const std::string& old) { return Spliced(old, 5000, 10, "0123456789"); }, MapGiven::Own, "/norange/",
     false, ""},
    {"MirrorWithoutTheMap", [](const std::string& old) { return Spliced(old, 5000, 10, "0123456789"); },
     MapGiven::Missing, "/files/", false, ""},
    // Ranges that fail where a whole download works: each falls back to one.
    {"RangeForbidden", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-status/403/", false, "", Server::Hostile, "Unable to update*"},
    {"RangeNotFound", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-status/404/", false, "", Server::Hostile, "Unable to update*"},
    {"RangeServerError", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-status/500/", false, "", Server::Hostile, "Unable to update*"},
    {"RangeNotImplemented", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-status/501/", false, "", Server::Hostile, "Unable to update*"},
    {"RangeEndsShortAndClean", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-short/", false, "", Server::Hostile, "Unable to update*"},
    // A 206 of another part: its bytes never reach the file, so the check never fails.
    {"RangeAnsweredWithAnotherPart", [](const std::string& old) { return Spliced(old, 700000, 9000, Noise(9000, 2)); },
     MapGiven::Own, "/range-other/", false, "", Server::Hostile, "big.pak failed its check*"},
};

void PrintTo(const DeltaCase& row, std::ostream* out)
{
    *out << row.name;
}

class DeltaUpdateTest : public ::testing::TestWithParam<DeltaCase> {
protected:
    void SetUp() override { g_lines.clear(); }

    // other: the old copy, whose map a wrong one is.
    FileEntry Publish(const std::string& bytes, MapGiven given, const std::string& other)
    {
        FileEntry entry;
        entry.name = kName;
        entry.crc = CrcOf(bytes);
        entry.size = bytes.size();
        m_remote.Write(kName, bytes);
        std::string map = MapOf(bytes);
        if (given == MapGiven::OfAnotherFile)
            map = MapOf(other.substr(0, bytes.size()));
        if (given != MapGiven::Missing)
            m_remote.Write(std::string(kName) + kBlockMapSuffix, map);
        entry.map = std::make_shared<const BlockMapRef>(
            BlockMapRef{std::string(kName) + kBlockMapSuffix, map.size(),
                        given == MapGiven::WrongDigest ? Sha256Of(map + "x") : Sha256Of(map)});
        return entry;
    }

    std::string Mirror(const std::string& path) const { return "http://" + m_nginx.Base() + path; }
    std::string HostileMirror(const std::string& path)
    {
        m_hostile = std::make_unique<ServerProcess>("http_mirror.py",
                                                    std::vector<std::string>{m_remote.Path(), m_logs / "mirror.log"});
        return "http://" + m_hostile->Base() + path;
    }

    TempDir m_remote;
    TempDir m_logs;
    TempDir m_install;
    ServerProcess m_nginx{"nginx_mirror.py", {m_remote.Path(), m_logs / "access.log"}};
    std::unique_ptr<ServerProcess> m_hostile;
};

TEST_P(DeltaUpdateTest, EndsWithTheNewBytes)
{
    const DeltaCase& row = GetParam();
    const std::string old = Noise(kOldSize, 1);
    const std::string wanted = row.change(old);
    m_install.Write(kName, old);
    const FileEntry entry = Publish(wanted, row.map, old);
    const std::string mirror = row.server == Server::Hostile ? HostileMirror(row.mirrorPath) : Mirror(row.mirrorPath);
    LocalServers unused; // RunOneEntry expands {http} and {ftp}, which these mirrors do not use
    EXPECT_EQ(1, RunOneEntry(unused, m_install, {mirror}, entry, Collect));
    EXPECT_TRUE(m_install.Read(kName) == wanted) << "the installed file is not the new release";
    EXPECT_FALSE(m_install.Exists(std::string(".") + kName + ".quorv-part"));

    if (row.server == Server::Hostile) {
        const Asked asked = ReadMirrorLog(m_logs / "mirror.log");
        EXPECT_GT(asked.ranges, 0) << "no delta was tried";
        EXPECT_GT(asked.whole, 0) << "the whole file was never asked for";
    } else {
        const Served served = ReadNginxLog(m_logs / "access.log", kName);
        if (row.delta) {
            EXPECT_LT(served.fileBytes, wanted.size() / 4) << "a delta sent most of the file";
            EXPECT_GT(served.rangeRequests, 0);
        } else {
            EXPECT_GE(served.fileBytes, wanted.size()) << "the whole file never came";
            // With its own map, the file costs no more than itself: a server that answers
            // a range with the whole file has sent the download.
            if (row.map == MapGiven::Own) {
                EXPECT_LE(served.fileBytes, wanted.size()) << "more than the file was sent";
            }
        }
    }
    if (*row.line != '\0') {
        EXPECT_TRUE(AnyLike(g_lines, row.line)) << "no line like \"" << row.line << "\" in:" << Shown();
    }
    if (*row.absent != '\0') {
        EXPECT_FALSE(AnyLike(g_lines, row.absent)) << "a line like \"" << row.absent << "\" in:" << Shown();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, DeltaUpdateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeltaCase>& info) { return std::string(info.param.name); });

// Stops the run once its transfers brought this many bytes, as closing the window does.
class CancelAfter : public TransferProgressFunctor {
public:
    explicit CancelAfter(double bytes) : m_bytes(bytes) {}
    bool operator()(double, double downloaded, double, double) override { return downloaded < m_bytes; }

private:
    double m_bytes;
};

// A cancelled delta keeps the new file's bytes up to its first gap, and the next run
// continues from there: what came once is not fetched again.
TEST_F(DeltaUpdateTest, InterruptedDeltaContinuesWhereItStopped)
{
    const std::string old = Noise(kOldSize, 1);
    const std::string wanted = Spliced(old, 1 << 20, 600000, Noise(600000, 11));
    m_install.Write(kName, old);
    const FileEntry entry = Publish(wanted, MapGiven::Own, old);
    {
        ScopedChdir here(m_install.Path());
        Updater updater;
        updater.m_fileList.mirrors.push_back(Mirror("/slow/"));
        updater.m_fileList.files.push_back(entry);
        CancelAfter cancel(200000);
        EXPECT_TRUE(updater.UpdateFiles(&cancel, Collect));
        EXPECT_TRUE(updater.Cancelled());
    }
    EXPECT_TRUE(m_install.Read(kName) == old) << "a cancelled run changed the old copy";
    const std::string part = std::string(".") + kName + ".quorv-part";
    ASSERT_TRUE(m_install.Exists(part)) << "nothing kept to continue";
    const std::string kept = m_install.Read(part);
    EXPECT_GT(kept.size(), (1u << 20) + 100000) << "less kept than the blocks found and the bytes fetched";
    EXPECT_TRUE(kept == wanted.substr(0, kept.size())) << "what was kept is not the new file's start";

    // The second run alone, by its route: nginx may log the first run's stopped request late.
    LocalServers unused;
    EXPECT_EQ(1, RunOneEntry(unused, m_install, {Mirror("/files/")}, entry, Collect));
    EXPECT_TRUE(m_install.Read(kName) == wanted);
    const uint64_t secondRun = ReadNginxLog(m_logs / "access.log", kName, "/files/").fileBytes;
    EXPECT_LT(secondRun, 600000 - (kept.size() - (1u << 20)) + 2 * 4096)
        << "the second run fetched again what the first had kept";
}

// A manifest from anyone on the path may claim any size and any map: the entry is
// refused, or its map never fetched, or fetched and refused, and the run goes on to its
// other files. Each row is one such entry beside a plain one that must arrive.
struct HostileEntry {
    const char* name;
    uint64_t size;
    uint32_t mapBlock;  // the block size of a map of its header alone, on the mirror; 0: none there
    uint64_t mapSize;   // what the entry claims of its map; 0: the header's 24 bytes
    bool mapAsked;      // the map is fetched
    const char* line;   // a status line the run must show, or empty
};

constexpr uint64_t kAllOnes = ~0ull;
constexpr uint64_t kFourGiB = 4ull << 30;
constexpr uint64_t kTebibyte = 1ull << 40;
// The longest map of a 4 GiB file at its block size (64 KiB), with the longest hashes.
constexpr uint64_t kFourGiBMapLimit = kBlockMapHeaderBytes + (kFourGiB >> 16) * 12;
constexpr const char* kRefusedSize =
    "Cannot check huge.bin: its size * is more than a file can hold (2^63 - 1 bytes). It is not installed.";

const HostileEntry kHostileEntries[] = {
    {"SizeOfAllOnes", kAllOnes, kSmallestBlock, 0, false, kRefusedSize},
    {"SizeWhoseBlocksWrap", kAllOnes - (1ull << 19) + 1, 1u << 20, 0, false, kRefusedSize},
    {"SizePastTheLargestFile", 1ull << 63, 1u << 20, 0, false, kRefusedSize},
    {"TheLargestFile", kLargestFileSize, 1u << 20, 0, true,
     "The block map of huge.bin is not used: it is a block map whose length does not fit its blocks."},
    {"MapAGibibyteLong", kTebibyte, 0, 1ull << 30, false, ""},
    {"MapPastTheFixedLimit", kTebibyte, 0, kLargestBlockMap + 1, false, ""},
    {"MapAtTheFixedLimit", kTebibyte, 0, kLargestBlockMap, true, ""},
    {"MapLongerThanItsFileNeeds", kFourGiB, 0, kFourGiBMapLimit + 1, false, ""},
    {"MapAsLongAsItsFileNeeds", kFourGiB, 0, kFourGiBMapLimit, true, ""},
};

void PrintTo(const HostileEntry& row, std::ostream* out)
{
    *out << row.name;
}

class HostileEntryTest : public ::testing::TestWithParam<HostileEntry> {
protected:
    void SetUp() override { g_lines.clear(); }

    TempDir m_remote;
    TempDir m_logs;
    TempDir m_install;
    ServerProcess m_nginx{"nginx_mirror.py", {m_remote.Path(), m_logs / "access.log"}};
};

TEST_P(HostileEntryTest, EndsNoOtherFile)
{
    const HostileEntry& row = GetParam();
    m_install.Write("huge.bin", "the old copy");
    m_remote.Write("huge.bin", "not so huge");
    const std::string map = row.mapBlock != 0 ? HeaderOnlyMap(row.size, row.mapBlock) : std::string();
    if (!map.empty())
        m_remote.Write("huge.bin.quorv-map", map);
    FileEntry huge;
    huge.name = "huge.bin";
    huge.crc = 1;
    // As the manifest's reader takes the entry in.
    FileList read;
    const std::string text = "<document><update><mirrors/><files><f name=\"huge.bin\" size=\"" +
                             std::to_string(row.size) + "\"/></files></update></document>";
    ASSERT_TRUE(read.Parse(text.c_str(), nullptr));
    huge.size = read.files.front().size;
    huge.unreadable = read.files.front().unreadable;
    huge.map = std::make_shared<const BlockMapRef>(
        BlockMapRef{"huge.bin.quorv-map", row.mapSize != 0 ? row.mapSize : map.size(), Sha256Of(map)});
    const std::string small = Noise(5000, 13);
    m_remote.Write("small.bin", small);
    FileEntry plain;
    plain.name = "small.bin";
    plain.crc = CrcOf(small);
    plain.size = small.size();
    {
        ScopedChdir here(m_install.Path());
        Updater updater;
        updater.m_fileList.mirrors.push_back("http://" + m_nginx.Base() + "/files/");
        updater.m_fileList.files = {huge, plain};
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        EXPECT_EQ(1, updater.FilesFetched());
    }
    EXPECT_TRUE(m_install.Read("small.bin") == small) << "the plain file did not arrive";
    EXPECT_EQ("the old copy", m_install.Read("huge.bin"));
    EXPECT_FALSE(m_install.Exists(".huge.bin.quorv-part"));
    EXPECT_EQ(row.mapAsked, ReadNginxLog(m_logs / "access.log", "huge.bin.quorv-map").requests > 0);
    if (*row.line != '\0') {
        EXPECT_TRUE(AnyLike(g_lines, row.line)) << "no line like \"" << row.line << "\" in:" << Shown();
    }
    EXPECT_TRUE(AnyLike(g_lines, "Unable to update huge.bin")) << Shown();
}

INSTANTIATE_TEST_SUITE_P(Claims, HostileEntryTest, ::testing::ValuesIn(kHostileEntries),
                         [](const ::testing::TestParamInfo<HostileEntry>& info) { return std::string(info.param.name); });

// A map's name too long for a URL (libcurl takes at most 8,000,000 bytes): its transfer
// fails at once and the file comes whole; nothing of the delta outlives it.
TEST(HostileMapName, TooLongForAUrlGivesAWholeDownload)
{
    g_lines.clear();
    TempDir remote, logs, install;
    ServerProcess nginx("nginx_mirror.py", {remote.Path(), logs / "access.log"});
    const std::string content = Noise(5000, 17);
    remote.Write("pak.bin", content);
    install.Write("pak.bin", "the old copy");
    FileEntry entry;
    entry.name = "pak.bin";
    entry.crc = CrcOf(content);
    entry.size = content.size();
    entry.map = std::make_shared<const BlockMapRef>(
        BlockMapRef{std::string(8000001, 'm'), BlockMapLimit(content.size()), Sha256Of("x")});
    const std::string mirror = "http://" + nginx.Base() + "/files/";
    ASSERT_TRUE(DeltaUpdate::Possible(entry, install / "pak.bin", mirror)); // a delta is tried
    {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.m_fileList.mirrors.push_back(mirror);
        updater.m_fileList.files = {entry};
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect)) << Shown();
        EXPECT_EQ(1, updater.FilesFetched()) << Shown();
    }
    EXPECT_TRUE(install.Read("pak.bin") == content);
    EXPECT_EQ(g_lines, std::vector<std::string>{"Downloading pak.bin"}) << Shown();
}

} // namespace
