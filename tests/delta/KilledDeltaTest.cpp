// A delta killed with kill -9 leaves its temporary file at full length, its blocks from
// the old copy in place and its ranges part-way, with holes between. The next run
// checks that leftover against the map and fetches only the blocks it lacks. The first
// run is the engine in a child process against nginx's paced route; the second runs
// here, and nginx's log says what each fetched.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "DeltaRelease.h"
#include "OneEntryRun.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr const char* kName = "big.pak";
constexpr const char* kPart = ".big.pak.quorv-part";
constexpr size_t kOldSize = 2 << 20;
constexpr size_t kChangedAt = 1 << 20;
constexpr size_t kChanged = 600000;
// Of the changed bytes, this many at least are in place when the run is killed.
constexpr size_t kFetchedBeforeKill = 100000;
constexpr int kKillDeadlineSeconds = 30;

// The run stands mid-delta: the part has the file's full length (the old copy's blocks
// are in place to its end) and the changed region's first kFetchedBeforeKill bytes came.
bool MidDelta(const TempDir& install, const std::string& wanted)
{
    if (!install.Exists(kPart))
        return false;
    const std::string part = install.Read(kPart);
    const size_t probe = kChangedAt + kFetchedBeforeKill - 4096;
    return part.size() == wanted.size() && part.compare(probe, 4096, wanted, probe, 4096) == 0;
}

TEST(KilledDeltaTest, NextRunFetchesOnlyWhatIsMissing)
{
    TempDir remote, logs, install;
    ServerProcess nginx("nginx_mirror.py", {remote.Path(), logs / "access.log"});
    const std::string old = Noise(kOldSize, 1);
    const std::string wanted = Spliced(old, kChangedAt, kChanged, Noise(kChanged, 11));
    install.Write(kName, old);
    remote.Write(kName, wanted);
    const std::string map = MapOf(wanted);
    remote.Write(std::string(kName) + ".quorv-map", map);
    FileEntry entry;
    entry.name = kName;
    entry.crc = CrcOf(wanted);
    entry.size = wanted.size();
    entry.map = std::make_shared<const BlockMapRef>(BlockMapRef{std::string(kName) + ".quorv-map", map.size(), Sha256Of(map)});
    const std::string base = "http://" + nginx.Base();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first run, paced so that it can be caught mid-delta.
        ScopedChdir here(install.Path());
        Updater updater;
        updater.m_fileList.mirrors.push_back(base + "/slow/");
        updater.m_fileList.files.push_back(entry);
        updater.UpdateFiles(nullptr, nullptr);
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kKillDeadlineSeconds);
    bool caught = false;
    while (!(caught = MidDelta(install, wanted)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "the first run was not seen mid-delta within " << kKillDeadlineSeconds << " s";

    // The blocks the leftover lacks, by the map's block size.
    const std::string part = install.Read(kPart);
    ASSERT_EQ(wanted.size(), part.size()) << "the killed run left no full-length leftover";
    const size_t block = BlockSizeFor(wanted.size());
    uint64_t missing = 0;
    for (size_t at = 0; at < wanted.size(); at += block)
        missing += part.compare(at, block, wanted, at, block) != 0 ? std::min(block, wanted.size() - at) : 0;
    ASSERT_GT(missing, 0u) << "the killed run had everything";
    ASSERT_LT(missing, kChanged - kFetchedBeforeKill + block);

    LocalServers unused;
    EXPECT_EQ(1, RunOneEntry(unused, install, {base + "/files/"}, entry, Collect));
    EXPECT_TRUE(install.Read(kName) == wanted) << "the installed file is not the new release";
    EXPECT_FALSE(install.Exists(kPart));
    EXPECT_FALSE(AnyLike(g_lines, "big.pak failed its check*")) << Shown();
    const Served second = ReadNginxLog(logs / "access.log", kName, "/files/");
    EXPECT_LE(second.fileBytes, missing) << "the second run fetched again what the leftover held";
    EXPECT_GT(second.rangeRequests, 0);
}

} // namespace
