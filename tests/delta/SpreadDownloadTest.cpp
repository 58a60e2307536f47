// A big file with a block map comes from several HTTP mirrors at once: its pieces go to
// each mirror as it finishes one, every block is checked as it lands, and a mirror that
// sends wrong bytes, ignores ranges or stops mid-file is dropped for the file while the
// others bring the rest. Each mirror is a server of its own with its own log, which says
// the share it served; each row ends with the exact file and the lines said.
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockMap.h"
#include "CollectedLines.h"
#include "CrcOf.h"
#include "DeltaRelease.h"
#include "ServerProcess.h"
#include "Sha256.h"
#include "TempDir.h"
#include "TransferFunctors.h"
#include "Updater.h"

namespace {

constexpr size_t kSize = 4 << 20;
constexpr const char* kName = "big.pak";
constexpr const char* kPart = ".big.pak.quorv-part";
constexpr uint64_t kTestThreshold = 1 << 20;
// What the mirror that stops mid-file sends in all before it goes down.
constexpr int kStopAfterBytes = 200000;
// The wrong copy differs from the file in one byte of every this many: any piece it
// serves holds a block that fails.
constexpr size_t kWrongEvery = 64 << 10;

enum class Kind {
    Nginx,       // /files/
    Slow,        // nginx's /slow/, 256 KiB a second
    IgnoresRanges, // nginx's /norange/: 200 and the whole file
    WrongBytes,  // nginx over a copy that differs in one block of every piece
    StopsMidFile, // our mirror's /stop-after/: goes down after kStopAfterBytes
    Stalls,       // our mirror's /stall-after/: sends nothing after kStopAfterBytes
};

struct MirrorRow {
    Kind kind;
    double least, most; // of the file's bytes it sent (nginx's log)
    int mostRanges = -1; // the most range requests it got; -1: any
};

struct SpreadCase {
    const char* name;
    MirrorRow mirrors[3];
    uint64_t threshold;
    double mostSent; // the most the nginx logs add up to, of the file's size; 0: any
    const char* line; // a status line the run must show, or empty
    int maxTransfers = kDefaultMaxTransfers; // the run's
    uint32_t weights[3] = {}; // the manifest's; all 0: none given
};

// A spread run may fetch the last pieces twice (from a second mirror) and stop the
// slower copy, which has sent part of its piece by then.
constexpr double kSpreadWaste = 1.25;

constexpr const char* kNotUsed = "Mirror * is not used for the rest of big.pak*";

const SpreadCase kCases[] = {
    {"ThreeMirrorsShareTheFile", {{Kind::Nginx, 0.1, 0.6}, {Kind::Nginx, 0.1, 0.6}, {Kind::Nginx, 0.1, 0.6}},
     kTestThreshold, kSpreadWaste, ""},
    {"BelowTheThresholdOneMirrorServes", {{Kind::Nginx, 1, 1}, {Kind::Nginx, 0, 0}, {Kind::Nginx, 0, 0}},
     kSize + 1, 1, ""},
    // The first mirror's two ranges fill the run's two transfers: no other mirror gets one.
    {"RunsTransferLimitHoldsOtherMirrorsBack", {{Kind::Nginx, 1, 1}, {Kind::Nginx, 0, 0}, {Kind::Nginx, 0, 0}},
     kTestThreshold, 1, "", kSpreadRangesPerMirror},
    // Less than the third an equal split would give it, with room for a busy machine,
    // where the fast mirrors' lead shrinks (the run itself is slow under a sanitizer).
    {"SlowMirrorServesLess", {{Kind::Slow, 0.0, 0.3}, {Kind::Nginx, 0.15, 0.85}, {Kind::Nginx, 0.15, 0.85}},
     kTestThreshold, kSpreadWaste, ""},
    // Nothing is heard of it: its last pieces come from the others, which stop it.
    {"StalledMirrorDoesNotHoldTheFileUp", {{Kind::Nginx, 0.1, 1}, {Kind::Stalls, 0, 0}, {Kind::Nginx, 0.1, 1}},
     kTestThreshold, kSpreadWaste, ""},
    {"WrongBytesDropTheirMirror", {{Kind::Nginx, 0.1, 1}, {Kind::Nginx, 0.1, 1}, {Kind::WrongBytes, 0, 0.15}},
     kTestThreshold, 0, "Mirror 127.0.0.1:* is not used for the rest of big.pak: its bytes fail the block map."},
    {"MirrorThatIgnoresRangesIsDropped",
     {{Kind::Nginx, 0.1, 1}, {Kind::Nginx, 0.1, 1}, {Kind::IgnoresRanges, 0, kSpreadRangesPerMirror, kSpreadRangesPerMirror}},
     kTestThreshold, 0,
     "Mirror 127.0.0.1:* is not used for the rest of big.pak: it does not send the ranges asked for."},
    {"MirrorThatStopsIsDropped", {{Kind::StopsMidFile, 0, 0}, {Kind::Nginx, 0.1, 1}, {Kind::Nginx, 0.1, 1}},
     kTestThreshold, 0, "Mirror 127.0.0.1:* is not used for the rest of big.pak: *"},
    // Weighed 0, a mirror serves only when the others fail: it gets none of the ranges.
    {"MirrorWeighedZeroTakesNoRanges", {{Kind::Nginx, 0.1, 1}, {Kind::Nginx, 0.1, 1}, {Kind::Nginx, 0, 0}},
     kTestThreshold, kSpreadWaste, "", kDefaultMaxTransfers, {1, 1, 0}},
};

void PrintTo(const SpreadCase& row, std::ostream* out)
{
    *out << row.name;
}

// Range requests our mirror logged for the file.
int RangesAsked(const std::string& log)
{
    int ranges = 0;
    std::ifstream in(log);
    for (std::string uri, range, active; in >> uri >> range >> active;)
        ranges += range != "-" && uri.size() > 7 && uri.compare(uri.size() - 7, 7, kName) == 0 ? 1 : 0;
    return ranges;
}

// One mirror: its own document root, log and server.
struct Mirror {
    Mirror(Kind kind, const std::string& bytes, const std::string& map) : kind(kind)
    {
        std::string served = bytes;
        if (kind == Kind::WrongBytes) {
            for (size_t at = kWrongEvery / 2; at < served.size(); at += kWrongEvery)
                served[at] = static_cast<char>(served[at] ^ 0x55);
        }
        root.Write(kName, served);
        root.Write(std::string(kName) + kBlockMapSuffix, map);
        const bool ours = kind == Kind::StopsMidFile || kind == Kind::Stalls;
        server = std::make_unique<ServerProcess>(ours ? "http_mirror.py" : "nginx_mirror.py",
                                                 std::vector<std::string>{root.Path(), logs / "access.log"});
    }
    std::string Url() const { return "http://" + server->Base() + Route(kind); }
    static std::string Route(Kind kind)
    {
        switch (kind) {
        case Kind::Slow:
            return "/slow/";
        case Kind::IgnoresRanges:
            return "/norange/";
        case Kind::StopsMidFile:
            return "/stop-after/" + std::to_string(kStopAfterBytes) + "/";
        case Kind::Stalls:
            return "/stall-after/" + std::to_string(kStopAfterBytes) + "/";
        default:
            return "/files/";
        }
    }
    // Body bytes of the file it sent, of requests on route when one is given.
    uint64_t Sent(const std::string& route = "/") const
    {
        return ReadNginxLog(logs / "access.log", kName, route).fileBytes;
    }
    // The lowest offset a range on route asked for (nginx's log); the file's size: none.
    uint64_t FirstAsked(const std::string& route) const
    {
        uint64_t first = kSize;
        std::ifstream in(logs / "access.log");
        for (std::string uri, status, range, bytes; in >> uri >> status >> range >> bytes;) {
            if (uri.compare(0, route.size(), route) == 0 && range.compare(0, 6, "bytes=") == 0)
                first = std::min<uint64_t>(first, std::stoull(range.substr(6)));
        }
        return first;
    }
    int Ranges() const
    {
        return kind == Kind::StopsMidFile || kind == Kind::Stalls ? RangesAsked(logs / "access.log")
                                          : ReadNginxLog(logs / "access.log", kName).rangeRequests;
    }

    Kind kind;
    TempDir root;
    TempDir logs;
    std::unique_ptr<ServerProcess> server;
};

FileEntry EntryOf(const std::string& bytes, const std::string& map)
{
    FileEntry entry;
    entry.name = kName;
    entry.crc = CrcOf(bytes);
    entry.size = bytes.size();
    entry.map = std::make_shared<const BlockMapRef>(
        BlockMapRef{std::string(kName) + kBlockMapSuffix, map.size(), Sha256Of(map)});
    return entry;
}

bool RunSpread(const TempDir& install, const std::vector<std::string>& mirrors, const FileEntry& entry,
               uint64_t threshold, TransferProgressFunctor* progress = nullptr, int maxTransfers = kDefaultMaxTransfers,
               const uint32_t* weights = nullptr)
{
    ScopedChdir here(install.Path());
    Updater updater;
    updater.SetSpreadMinBytes(threshold);
    updater.SetMaxTransfers(maxTransfers);
    for (size_t i = 0; i < mirrors.size(); ++i) {
        updater.m_fileList.mirrors.push_back(mirrors[i]);
        if (weights != nullptr)
            updater.m_fileList.mirrorWeights.push_back(MirrorWeight{weights[i]});
    }
    updater.m_fileList.files.push_back(entry);
    EXPECT_TRUE(updater.UpdateFiles(progress, Collect));
    return updater.FilesFetched() == 1;
}

// Cancels the run once its time is up, as closing the window does: far longer than a
// run here takes, shorter than the stall limit a stalled transfer would wait out.
class CancelAtDeadline : public TransferProgressFunctor {
public:
    static constexpr std::chrono::seconds kLimit{30};
    bool operator()(double, double, double, double) override
    {
        m_late = std::chrono::steady_clock::now() > m_deadline;
        return !m_late;
    }
    bool Late() const { return m_late; }

private:
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + kLimit;
    bool m_late = false;
};
static_assert(CancelAtDeadline::kLimit.count() < kLowSpeedTimeSeconds, "a stall must outlast the deadline");

class SpreadDownloadTest : public ::testing::TestWithParam<SpreadCase> {
protected:
    void SetUp() override { g_lines.clear(); }
    TempDir m_install;
};

TEST_P(SpreadDownloadTest, EndsWithTheFileAndEachMirrorsShare)
{
    const SpreadCase& row = GetParam();
    const std::string bytes = Noise(kSize, 21);
    const std::string map = MapOf(bytes);
    std::vector<std::unique_ptr<Mirror>> mirrors;
    std::vector<std::string> order;
    for (const MirrorRow& mirror : row.mirrors) {
        mirrors.push_back(std::make_unique<Mirror>(mirror.kind, bytes, map));
        order.push_back(mirrors.back()->Url());
    }
    CancelAtDeadline deadline;
    const bool weighed = row.weights[0] + row.weights[1] + row.weights[2] > 0;
    EXPECT_TRUE(RunSpread(m_install, order, EntryOf(bytes, map), row.threshold, &deadline, row.maxTransfers,
                          weighed ? row.weights : nullptr))
        << Shown();
    EXPECT_FALSE(deadline.Late()) << "a mirror held the file up";
    EXPECT_TRUE(m_install.Read(kName) == bytes) << "the installed file is not the release's";
    EXPECT_FALSE(m_install.Exists(kPart));

    for (const auto& mirror : mirrors)
        WaitForLogToSettle(mirror->logs / "access.log");
    uint64_t total = 0;
    bool allNginx = true;
    for (size_t i = 0; i < mirrors.size(); ++i) {
        const Mirror& mirror = *mirrors[i];
        const MirrorRow& expected = row.mirrors[i];
        if (mirror.kind == Kind::StopsMidFile || mirror.kind == Kind::Stalls) {
            EXPECT_GT(mirror.Ranges(), 0) << "the mirror that fails was never asked";
            allNginx = false;
            continue;
        }
        const double share = static_cast<double>(mirror.Sent()) / kSize;
        total += mirror.Sent();
        EXPECT_GE(share, expected.least) << "mirror " << i << Shown();
        EXPECT_LE(share, expected.most) << "mirror " << i << Shown();
        if (expected.mostRanges >= 0) {
            EXPECT_LE(mirror.Ranges(), expected.mostRanges) << "mirror " << i << " kept getting ranges";
        }
    }
    if (allNginx) {
        EXPECT_GE(total, kSize) << "the logs miss some of the file";
    }
    if (row.mostSent > 0) {
        EXPECT_LE(total, row.mostSent * kSize) << "much of the file came twice";
    }
    if (*row.line != '\0') {
        EXPECT_TRUE(AnyLike(g_lines, row.line)) << "no line like \"" << row.line << "\" in:" << Shown();
        int said = 0;
        for (const std::string& line : g_lines)
            said += Like(line, kNotUsed) ? 1 : 0;
        EXPECT_EQ(1, said) << "one mirror dropped, one line:" << Shown();
    } else {
        EXPECT_FALSE(AnyLike(g_lines, kNotUsed)) << Shown();
    }
}

INSTANTIATE_TEST_SUITE_P(Mirrors, SpreadDownloadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

// With an old copy, its blocks are copied and only the missing ranges are spread.
TEST(SpreadDelta, MissingRangesComeFromBothMirrors)
{
    g_lines.clear();
    TempDir install;
    const std::string old = Noise(kSize, 1);
    std::string wanted = old;
    for (size_t at : {300000u, 1500000u, 2700000u, 3900000u})
        wanted = Spliced(wanted, at, 60000, Noise(60000, static_cast<uint32_t>(at)));
    install.Write(kName, old);
    const std::string map = MapOf(wanted);
    const Mirror first(Kind::Nginx, wanted, map), second(Kind::Nginx, wanted, map);
    EXPECT_TRUE(RunSpread(install, {first.Url(), second.Url()}, EntryOf(wanted, map), kTestThreshold)) << Shown();
    EXPECT_TRUE(install.Read(kName) == wanted);
    EXPECT_GT(first.Ranges(), 0);
    EXPECT_GT(second.Ranges(), 0) << "the second mirror served no range";
    EXPECT_LT(first.Sent() + second.Sent(), kSize / 4) << "the old copy's blocks were fetched";
    EXPECT_TRUE(AnyLike(g_lines, "big.pak: * downloaded, * reused.")) << Shown();
}

// Cancels the run once this many bytes of its files are in, as closing the window does.
class CancelWhenDone : public TransferProgressFunctor {
public:
    explicit CancelWhenDone(uint64_t bytes) : m_bytes(bytes) {}
    bool operator()(double, double, double, double) override { return m_done < m_bytes; }
    void RunProgressed(const RunProgress& run) override { m_done = run.bytesDone; }

private:
    uint64_t m_bytes;
    uint64_t m_done = 0;
};

// A cancelled spread keeps the file's bytes up to its first gap, and the next run
// fetches only the rest.
TEST(SpreadResume, CancelledSpreadContinuesWhereItStopped)
{
    g_lines.clear();
    TempDir install;
    const std::string bytes = Noise(kSize, 23);
    const std::string map = MapOf(bytes);
    const FileEntry entry = EntryOf(bytes, map);
    const Mirror a(Kind::Slow, bytes, map), b(Kind::Slow, bytes, map), c(Kind::Slow, bytes, map);
    CancelWhenDone cancel(1 << 20);
    EXPECT_FALSE(RunSpread(install, {a.Url(), b.Url(), c.Url()}, entry, kTestThreshold, &cancel));
    ASSERT_TRUE(install.Exists(kPart)) << "nothing kept to continue" << Shown();
    const std::string kept = install.Read(kPart);
    EXPECT_GT(kept.size(), 256u << 10) << "less kept than the pieces that had landed";
    EXPECT_TRUE(kept == bytes.substr(0, kept.size())) << "what was kept is not the file's start";

    // The second run on the mirrors' unpaced route: nginx may log the first run's
    // cancelled requests late.
    const std::string fast = Mirror::Route(Kind::Nginx);
    const std::string prefix = "http://";
    EXPECT_TRUE(RunSpread(install,
                          {prefix + a.server->Base() + fast, prefix + b.server->Base() + fast,
                           prefix + c.server->Base() + fast},
                          entry, kTestThreshold))
        << Shown();
    EXPECT_TRUE(install.Read(kName) == bytes);
    for (const Mirror* mirror : {&a, &b, &c}) {
        EXPECT_GE(mirror->FirstAsked(fast), kept.size()) << "the second run fetched again what the first had kept";
    }
}

} // namespace
