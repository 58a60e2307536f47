// Servers that are busy as real hosting is: a rate limit (nginx's limit_req), a
// Retry-After in seconds or as a date, a server that stays busy, and proftpd's limit
// of connections from one address, which it says with 530. No file fails for any of
// them that patience brings; a wrong login and a server that never lets up still fail
// over to the next mirror. Each row ends with every file's bytes and what the server's
// log says it was asked.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BusyPause.h"
#include "CollectedLines.h"
#include "CrcOf.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr int kFiles = 12;
constexpr const char* kUser = "quorv";
constexpr const char* kPassword = "test-only-pw";

std::string Name(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

std::string Content(int i)
{
    return std::string(4096 + i, static_cast<char>('a' + i));
}

int Count(const std::string& part)
{
    return static_cast<int>(std::count_if(g_lines.begin(), g_lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// Requests the log holds for the path (its first field).
int Asked(const std::string& log, const std::string& path)
{
    std::istringstream lines(log);
    int asked = 0;
    for (std::string line; std::getline(lines, line);)
        asked += line.compare(0, path.size() + 1, path + " ") == 0 ? 1 : 0;
    return asked;
}

} // namespace

TEST(BusyServerTest, NoFileFailsThatPatienceBrings)
{
    TempDir remote, logs;
    for (int i = 0; i < kFiles; ++i)
        remote.Write(Name(i), Content(i));
    ServerProcess nginx("nginx_mirror.py", {remote.Path(), logs / "nginx"});
    ServerProcess http("http_mirror.py", {remote.Path(), logs / "http"});
    ServerProcess limited("proftpd_server.py", {remote.Path(), kUser, kPassword, "--max-per-host", "2"});
    const std::string ftpLogin = std::string("ftp://") + kUser + ":";
    struct Case {
        const char* name;
        std::vector<std::string> mirrors;
        int transfers;
        int files;
        const char* log;         // the server log to read, "" for none
        const char* askedPrefix; // each file was asked this many times at this path
        int askedEach;
        const char* neverSaid; // no line holds it ("" for no such check)
        int linesHolding;      // lines that hold holding (-1: not checked)
        const char* holding;
    } const cases[] = {
        {"rate limit, 8 at once", {"http://" + nginx.Base() + "/limited/"}, 8, kFiles, "", "", 0, "error: 429", -1, ""},
        {"rate limit, one at a time", {"http://" + nginx.Base() + "/limited/"}, 1, kFiles, "", "", 0, "error: 429", -1, ""},
        // A client that asked before the time said would be turned away again.
        {"Retry-After in seconds", {"http://" + http.Base() + "/wait/2/"}, 8, 4, "http", "/wait/2/", 2, "error: 429", -1,
         ""},
        {"Retry-After as a date", {"http://" + http.Base() + "/wait-date/2/"}, 8, 4, "http", "/wait-date/2/", 2,
         "error: 429", -1, ""},
        // Six asks of the busy one (as curl --retry 5), then the next mirror.
        {"busy for good: the next mirror", {"http://" + http.Base() + "/busy/1/", "http://" + http.Base() + "/files/"},
         1, 1, "http", "/busy/1/", 6, "", 1, "The requested URL returned error: 429"},
        {"proftpd's limit per host says 530", {ftpLogin + kPassword + "@" + limited.Base() + "/"}, 8, kFiles, "", "", 0, "530",
         -1, ""},
        // The first connection's 530 is the login's: refused at once, for each file.
        {"a wrong password stays refused",
         {ftpLogin + "wrong@" + limited.Base() + "/", "http://" + http.Base() + "/files/"}, 8, kFiles, "", "", 0, "is busy",
         kFiles, "Access denied: 530"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        logs.Write("http", "");
        TempDir install;
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetMaxTransfers(c.transfers);
        updater.m_fileList.mirrors.assign(c.mirrors.begin(), c.mirrors.end());
        for (int i = 0; i < c.files; ++i)
            updater.m_fileList.files.push_back({Name(i), "", CrcOf(Content(i))});
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect)) << testing::PrintToString(g_lines);
        EXPECT_EQ(updater.FilesFetched(), c.files) << testing::PrintToString(g_lines);
        for (int i = 0; i < c.files; ++i)
            EXPECT_EQ(install.Read(Name(i)), Content(i)) << Name(i);
        if (*c.neverSaid != '\0') {
            EXPECT_EQ(Count(c.neverSaid), 0) << testing::PrintToString(g_lines);
        }
        if (c.linesHolding >= 0) {
            EXPECT_EQ(Count(c.holding), c.linesHolding) << testing::PrintToString(g_lines);
        }
        if (*c.log != '\0') {
            const std::string log = logs.Read(c.log);
            for (int i = 0; i < c.files; ++i)
                EXPECT_EQ(Asked(log, c.askedPrefix + Name(i)), c.askedEach) << Name(i);
        }
    }
}

// The manifest waits out as many busy answers as a file does (six asks, as curl --retry
// 5), then the fetch fails.
TEST(BusyServerTest, ManifestTakesAsManyBusyAnswersAsAFile)
{
    TempDir remote, logs;
    remote.Write("filelist.xml", "<filelist><files/></filelist>");
    ServerProcess http("http_mirror.py", {remote.Path(), logs / "http"});
    g_lines.clear();
    TempDir install;
    ScopedChdir here(install.Path());
    Updater updater;
    EXPECT_FALSE(updater.FetchManifest(nullptr, "http://" + http.Base() + "/busy/1/filelist.xml", Collect));
    EXPECT_EQ(Asked(logs.Read("http"), "/busy/1/filelist.xml"), kBusyRetries + 1) << testing::PrintToString(g_lines);
    EXPECT_EQ(Count("is busy; trying again in 1 s."), kBusyRetries) << testing::PrintToString(g_lines);
}

// A busy spell at the start lowers a mirror's limit; once it passes, rounds of files
// delivered earn the transfers back, and the rest of the run is several at once again.
TEST(BusyServerTest, LimitClimbsBackAfterABusySpell)
{
    // From a limit of one, 1 + 2 + ... + 7 deliveries earn the eighth transfer back.
    constexpr int kSpellFiles = 60;
    constexpr int kTransfers = 8;
    // Fewer refusals than a file may take: whichever files they fall on, none fails.
    constexpr int kRefused = kBusyRetries - 1;
    // Ten pieces of the slow route each: transfers that run together overlap.
    const auto content = [](int i) { return std::string(40000 + i, static_cast<char>('a' + i % 26)); };
    TempDir remote, logs, install;
    for (int i = 0; i < kSpellFiles; ++i)
        remote.Write(Name(i), content(i));
    ServerProcess http("http_mirror.py", {remote.Path(), logs / "http"});
    g_lines.clear();
    {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetMaxTransfers(kTransfers);
        updater.m_fileList.mirrors.push_back("http://" + http.Base() + "/spell/" + std::to_string(kRefused) + "/");
        for (int i = 0; i < kSpellFiles; ++i)
            updater.m_fileList.files.push_back({Name(i), "", CrcOf(content(i))});
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect)) << testing::PrintToString(g_lines);
        EXPECT_EQ(updater.FilesFetched(), kSpellFiles);
    }
    // The log's third field: requests in service as each came, itself included.
    std::istringstream lines(logs.Read("http"));
    std::string path, range;
    int active = 0, seen = 0, mostAfter = 0;
    while (lines >> path >> range >> active) {
        if (++seen > kRefused)
            mostAfter = std::max(mostAfter, active);
    }
    // Any refusal lowered the limit below kTransfers; only the climb brings it back.
    EXPECT_EQ(mostAfter, kTransfers) << "the limit stayed low after the spell";
}
