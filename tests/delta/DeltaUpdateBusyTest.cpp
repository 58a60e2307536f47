// A delta's ranges from a server that takes one connection (503 to the others): once
// refused beside each other, the ranges go one at a time, so after the first round no
// range is refused again. Read from the server's own log.
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BlockMap.h"
#include "CollectedLines.h"
#include "CrcOf.h"
#include "DeltaRelease.h"
#include "DeltaUpdate.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr size_t kOldSize = 2 << 20;
constexpr const char* kName = "big.pak";
// Changed places far apart, each a range of its own: more than run at once.
constexpr int kChanges = 2 * kRangesInFlight;
constexpr size_t kChangeBytes = 9000;

} // namespace

TEST(DeltaUpdateBusyTest, RefusedRangesGoOneAtATime)
{
    const std::string old = Noise(kOldSize, 1);
    std::string wanted = old;
    for (int i = 0; i < kChanges; ++i)
        wanted = Spliced(wanted, (i + 1) * (kOldSize / (kChanges + 1)), kChangeBytes, Noise(kChangeBytes, 10 + i));
    TempDir remote, logs, install;
    remote.Write(kName, wanted);
    const std::string map = MapOf(wanted);
    remote.Write(std::string(kName) + kBlockMapSuffix, map);
    install.Write(kName, old);
    ServerProcess http("http_mirror.py", {remote.Path(), logs / "mirror.log"});
    FileEntry entry{kName, "", CrcOf(wanted), wanted.size()};
    entry.map = std::make_shared<const BlockMapRef>(
        BlockMapRef{std::string(kName) + kBlockMapSuffix, map.size(), Sha256Of(map)});
    {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.m_fileList.mirrors.push_back("http://" + http.Base() + "/one/");
        updater.m_fileList.files.push_back(entry);
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect)) << testing::PrintToString(g_lines);
        EXPECT_EQ(updater.FilesFetched(), 1) << testing::PrintToString(g_lines);
    }
    EXPECT_TRUE(install.Read(kName) == wanted) << "the installed file is not the new release";
    // Each range asked, and how often; a range asked again was refused.
    std::map<std::string, int> asked;
    int whole = 0;
    std::ifstream log(logs / "mirror.log");
    for (std::string path, range, active; log >> path >> range >> active;) {
        if (path != std::string("/one/") + kName)
            continue;
        if (range == "-")
            ++whole;
        else
            ++asked[range];
    }
    EXPECT_EQ(whole, 0) << "the file came whole, not as a delta";
    EXPECT_GE(static_cast<int>(asked.size()), kChanges);
    int refused = 0;
    for (const auto& [range, times] : asked)
        refused += times - 1;
    // Only the first round, beside the range served, is refused.
    EXPECT_LE(refused, kRangesInFlight - 1);
}
