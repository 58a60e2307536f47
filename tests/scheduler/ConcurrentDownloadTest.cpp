// Several files at once against the real test servers: all land checked, each file's
// lines keep their order, a server that takes one connection gets one, and a dead or
// trickling mirror costs one failure a run, not one a file.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ExpectLines.h"
#include "LocalServers.h"
#include "Updater.h"

namespace {

constexpr int kFiles = 6;
constexpr size_t kFileSize = 40000; // ten pieces of the slow mirror: half a second each

std::string Content(int i)
{
    return std::string(kFileSize, static_cast<char>('a' + i));
}

std::string Name(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

// The largest sum of sizes the run's progress functor was shown.
class LargestTotal : public TransferProgressFunctor {
public:
    bool operator()(double downloadTotal, double, double, double) override
    {
        largest = std::max(largest, downloadTotal);
        return true;
    }
    double largest = 0;
};

// Every report of the run as a whole, in order.
class RunRecord : public TransferProgressFunctor {
public:
    bool operator()(double, double, double, double) override { return true; }
    void RunProgressed(const RunProgress& run) override { reports.push_back(run); }
    std::vector<RunProgress> reports;
};

// Most requests the logged server was serving at once.
int MostAtOnce(const std::string& log)
{
    std::istringstream lines(log);
    std::string path, range;
    int active = 0, most = 0;
    while (lines >> path >> range >> active)
        most = std::max(most, active);
    return most;
}

class ConcurrentDownloadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_servers = new LocalServers;
        for (int i = 0; i < kFiles; ++i)
            s_servers->Remote().Write(Name(i), Content(i));
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { g_lines.clear(); }

    // Fetches every test file into a fresh installation; returns how many landed.
    int Run(const std::vector<std::string>& mirrors, int maxTransfers, TransferProgressFunctor* progress = nullptr,
            const TransferLimits& limits = {})
    {
        TempDir install;
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetMaxTransfers(maxTransfers);
        updater.SetTransferLimits(limits);
        for (const std::string& mirror : mirrors)
            updater.m_fileList.mirrors.push_back(s_servers->Expand(mirror));
        for (int i = 0; i < kFiles; ++i)
            updater.m_fileList.files.push_back({Name(i), "", CrcOf(Content(i))});
        EXPECT_TRUE(updater.UpdateFiles(progress, Collect));
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(install.Read(Name(i)), Content(i)) << Name(i);
        return updater.FilesFetched();
    }

    static int Count(const std::string& part)
    {
        return static_cast<int>(std::count_if(g_lines.begin(), g_lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    static LocalServers* s_servers;
};

LocalServers* ConcurrentDownloadTest::s_servers = nullptr;

} // namespace

// With 8 at once the slow mirror serves several files together and the progress
// functor sees their sizes summed; with 1 the run is today's, one file after another.
TEST_F(ConcurrentDownloadTest, SeveralAtOnceOrOneAfterAnother)
{
    for (const int transfers : {8, 1}) {
        SCOPED_TRACE(transfers);
        g_lines.clear();
        TempDir logs;
        ServerProcess logged("http_mirror.py", {s_servers->Remote().Path(), logs / "requests"});
        LargestTotal progress;
        EXPECT_EQ(Run({"http://" + logged.Base() + "/slow/"}, transfers, &progress), kFiles);
        std::vector<std::string> wanted;
        for (int i = 0; i < kFiles; ++i)
            wanted.push_back("Downloading " + Name(i));
        std::vector<std::string> lines = g_lines;
        if (transfers > 1) // lines of different files come as things happen
            std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, wanted);
        const int most = MostAtOnce(logs.Read("requests"));
        EXPECT_EQ(most > 1, transfers > 1) << most;
        EXPECT_EQ(progress.largest > kFileSize, transfers > 1) << progress.largest;
    }
}

// The run as a whole, told while files finish: files and bytes only grow, and the
// total (learned from the transfers, the manifest giving no sizes) never shrinks as
// finished files leave the transfers in flight.
TEST_F(ConcurrentDownloadTest, RunTotalsNeverShrink)
{
    for (const int transfers : {8, 2}) {
        SCOPED_TRACE(transfers);
        RunRecord record;
        EXPECT_EQ(Run({"{http}/slow/"}, transfers, &record), kFiles);
        ASSERT_GT(record.reports.size(), 2u);
        for (size_t i = 1; i < record.reports.size(); ++i) {
            const RunProgress& before = record.reports[i - 1];
            const RunProgress& now = record.reports[i];
            EXPECT_GE(now.filesDone, before.filesDone) << i;
            EXPECT_GE(now.bytesDone, before.bytesDone) << i;
            EXPECT_GE(now.bytesTotal, before.bytesTotal) << i;
            EXPECT_LE(now.bytesDone, now.bytesTotal) << i;
            EXPECT_EQ(now.filesTotal, kFiles);
        }
        const RunProgress& last = record.reports.back();
        EXPECT_EQ(last.filesDone, kFiles);
        EXPECT_EQ(last.bytesDone, kFiles * kFileSize);
        EXPECT_EQ(last.bytesTotal, kFiles * kFileSize);
    }
}

// Each file's own lines keep their order while the files run together.
TEST_F(ConcurrentDownloadTest, EachFilesLinesKeepTheirOrder)
{
    EXPECT_EQ(Run({"{http}/status/404/", "{http}/files/"}, 8), kFiles);
    ASSERT_EQ(g_lines.size(), 3u * kFiles);
    EXPECT_EQ(Count("The requested URL returned error: 404"), kFiles);
    for (int i = 0; i < kFiles; ++i) {
        std::vector<size_t> at;
        for (size_t k = 0; k < g_lines.size(); ++k) {
            if (g_lines[k] == "Downloading " + Name(i))
                at.push_back(k);
        }
        ASSERT_EQ(at.size(), 2u) << Name(i);
        // Between its two attempts there is a 404 line, whosever it is.
        EXPECT_NE(std::find(g_lines.begin() + static_cast<long>(at[0]), g_lines.begin() + static_cast<long>(at[1]),
                            "The requested URL returned error: 404"),
                  g_lines.begin() + static_cast<long>(at[1]));
    }
}

// A server that serves one client at a time turns the others away (HTTP 503, FTP
// 421): the engine settles on one connection, and no file fails for it.
TEST_F(ConcurrentDownloadTest, OneConnectionServerGetsOne)
{
    ServerProcess ftp("ftp_server.py", {s_servers->Remote().Path(), LocalServers::kUser, LocalServers::kPassword, "1"});
    const std::string oneFtp =
        "ftp://" + std::string(LocalServers::kUser) + ":" + LocalServers::kPassword + "@" + ftp.Base() + "/";
    for (const std::string& mirror : {std::string("{http}/one/"), oneFtp}) {
        SCOPED_TRACE(mirror);
        g_lines.clear();
        EXPECT_EQ(Run({mirror}, 8), kFiles);
        EXPECT_EQ(Count("Downloading "), kFiles);
        EXPECT_EQ(static_cast<int>(g_lines.size()), kFiles) << testing::PrintToString(g_lines);
    }
}

// A dead first mirror costs one failed attempt in the run, a trickling one the
// attempts that ran on it at once (one timeout for the run either way); then the files
// come from the next mirror, and one line names the bad one by its host alone.
TEST_F(ConcurrentDownloadTest, DeadOrTricklingMirrorIsTriedOnce)
{
    const RefusingPort refusing;
    const std::string dead = "http://account:secret@127.0.0.1:" + std::to_string(refusing.Port()) + "/";
    TransferLimits quick;
    quick.lowSpeedTimeSeconds = 1;
    struct Case {
        const char* name;
        std::string mirror;
        const char* failure;
        std::string host;
        bool onlyOneTried; // nothing connects: no second transfer goes there meanwhile
    } const cases[] = {
        {"nothing listens", dead, "connect to server", // "Couldn't" or "Could not", by libcurl version
         "127.0.0.1:" + std::to_string(refusing.Port()), true},
        {"20 bytes a second", "{http}/trickle/", "Operation too slow. Less than 1024 bytes/sec", "127.0.0.1:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        EXPECT_EQ(Run({c.mirror, "{http}/files/"}, 8, nullptr, quick), kFiles);
        const int failed = Count(c.failure);
        if (c.onlyOneTried) {
            EXPECT_EQ(failed, 1) << testing::PrintToString(g_lines);
        } else {
            EXPECT_GE(failed, 1);
        }
        EXPECT_EQ(static_cast<int>(g_lines.size()), kFiles + 2 * failed + 1) << testing::PrintToString(g_lines);
        EXPECT_EQ(Count("Mirror " + c.host), 1);
        EXPECT_EQ(Count("; it is not tried again in this run."), 1);
        EXPECT_EQ(Count("secret"), 0);
        EXPECT_EQ(Count("Downloading "), kFiles + failed);
    }
}
