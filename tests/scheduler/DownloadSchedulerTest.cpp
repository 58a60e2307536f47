// The scheduler's answer to a server that is busy (503): refused beside other
// transfers, it runs fewer at once, so a server that takes one connection is not asked
// again and again while it serves one. Read from the server's own log.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr int kFiles = 12;
constexpr int kTransfers = 8;

std::string Name(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

// Ten pieces of the one-client route each: a file is served for half a second.
std::string Content(int i)
{
    return std::string(40000 + i, static_cast<char>('a' + i));
}

int Requests(const std::string& log)
{
    std::istringstream lines(log);
    int requests = 0;
    for (std::string line; std::getline(lines, line);)
        ++requests;
    return requests;
}

} // namespace

TEST(DownloadSchedulerTest, OneConnectionServerIsNotAskedOverAndOver)
{
    TempDir remote, logs, install;
    for (int i = 0; i < kFiles; ++i)
        remote.Write(Name(i), Content(i));
    ServerProcess http("http_mirror.py", {remote.Path(), logs / "http"});
    {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetMaxTransfers(kTransfers);
        updater.m_fileList.mirrors.push_back("http://" + http.Base() + "/one/");
        for (int i = 0; i < kFiles; ++i)
            updater.m_fileList.files.push_back({Name(i), "", CrcOf(Content(i))});
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect)) << testing::PrintToString(g_lines);
        EXPECT_EQ(updater.FilesFetched(), kFiles);
    }
    // Each file is served once; every other request was refused. The first round's
    // transfers are refused beside the one served; after that each refusal lowers the
    // limit, and only a delivery earns one transfer back: at most one refusal a file.
    const int refused = Requests(logs.Read("http")) - kFiles;
    EXPECT_LE(refused, (kTransfers - 1) + kFiles);
}
