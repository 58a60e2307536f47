// A run over three nginx mirrors on loopback, each with its own root and access log:
// without weights every file comes from the first; with weights each mirror serves its
// share of the files; a mirror that fails (every file missing, or no server at all)
// passes its files to the next mirrors in turn. Each row ends with the exact files in
// the folder and each mirror's requests from its log.
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

constexpr int kFiles = 30;
constexpr size_t kMirrors = 3;
constexpr auto kLogDeadline = std::chrono::seconds(10);

std::string Name(int i)
{
    return "f" + std::to_string(i) + ".bin";
}

// Files of one size, so that a share of the bytes is a share of the files.
std::string Content(int i)
{
    return std::string(20000, static_cast<char>('A' + i % 26)) + std::to_string(i % 10);
}

enum class Serves { Files, Nothing, NoServer };

struct MirrorRow {
    const char* weight; // the attribute's text; nullptr: none
    Serves serves;
};

struct WeightCase {
    const char* name;
    std::vector<MirrorRow> mirrors; // the manifest's, in order: the i-th is server i
    std::array<int, kMirrors> delivered; // 200s in each server's log
    std::array<int, kMirrors> missing;   // 404s
    const char* said = "";               // a line about a weight; "": none
};

const WeightCase kCases[] = {
    {"NoWeightsAllFromTheFirst", {{nullptr, Serves::Files}, {nullptr, Serves::Files}, {nullptr, Serves::Files}},
     {30, 0, 0}, {0, 0, 0}},
    {"Equal", {{"1", Serves::Files}, {"1", Serves::Files}, {"1", Serves::Files}}, {10, 10, 10}, {0, 0, 0}},
    {"ThreeToOne", {{"3", Serves::Files}, {"1", Serves::Files}}, {22, 8, 0}, {0, 0, 0}},
    {"ThreeToOneToOne", {{"3", Serves::Files}, {"1", Serves::Files}, {"1", Serves::Files}}, {18, 6, 6}, {0, 0, 0}},
    {"ZeroOnlyFallsOver", {{"0", Serves::Files}, {"1", Serves::Files}, {"1", Serves::Files}}, {0, 15, 15}, {0, 0, 0}},
    {"MissingFilesGoToTheNext", {{"1", Serves::Files}, {"1", Serves::Nothing}, {"1", Serves::Files}}, {10, 0, 20},
     {0, 10, 0}},
    {"DeadMirrorWrapsRound", {{"1", Serves::Files}, {"1", Serves::Files}, {"1", Serves::NoServer}}, {20, 10, 0},
     {0, 0, 0}},
    {"UnreadableWeightCountsAsNone", {{"3", Serves::Files}, {"x1", Serves::Files}}, {22, 8, 0}, {0, 0, 0},
     ": its weight \"x1\" is not a whole number from 0 to 1000, so it counts as if not given."},
};

void PrintTo(const WeightCase& row, std::ostream* out)
{
    *out << row.name;
}

struct Requests {
    int delivered = 0, missing = 0;
};

// The log's requests for the files (not the marks the test asks for).
Requests Logged(const std::string& log)
{
    Requests requests;
    std::ifstream in(log);
    for (std::string uri, status, range, bytes; in >> uri >> status >> range >> bytes;) {
        if (uri.compare(0, 8, "/files/f") != 0)
            continue;
        requests.delivered += status == "200" ? 1 : 0;
        requests.missing += status == "404" ? 1 : 0;
    }
    return requests;
}

bool LogHas(const std::string& log, const std::string& uri)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, uri.size() + 1, uri + " ") == 0)
            return true;
    }
    return false;
}

class WeightedMirrorsTest : public ::testing::TestWithParam<WeightCase> {
protected:
    WeightedMirrorsTest()
    {
        for (size_t i = 0; i < kMirrors; ++i) {
            m_roots[i] = std::make_unique<TempDir>();
            m_servers[i] = std::make_unique<ServerProcess>(
                "nginx_mirror.py", std::vector<std::string>{m_roots[i]->Path(), Log(i)});
        }
    }

    std::string Log(size_t i) const { return m_logs / ("access" + std::to_string(i) + ".log"); }

    std::string Manifest(const std::vector<MirrorRow>& mirrors) const
    {
        std::string text = "<document><update version=\"1\"><mirrors>";
        for (size_t i = 0; i < mirrors.size(); ++i) {
            const std::string host = mirrors[i].serves == Serves::NoServer ? "127.0.0.1:" + std::to_string(m_refusing.Port())
                                                                             : m_servers[i]->Base();
            text += "<mirror url=\"http://" + host + "/files/\"";
            if (mirrors[i].weight != nullptr)
                text += std::string(" weight=\"") + mirrors[i].weight + "\"";
            text += "/>";
        }
        text += "</mirrors><files>";
        for (int f = 0; f < kFiles; ++f)
            text += "<file name=\"" + Name(f) + "\" localpath=\"\" crc=\"" + std::to_string(CrcOf(Content(f))) +
                    "\" size=\"" + std::to_string(Content(f).size()) + "\"/>";
        return text + "</files></update></document>\n";
    }

    // nginx logs a request once it has sent it, which may be after the client has it
    // all: one request more, asked after the run, is logged after every one of the run.
    void WaitForLog(size_t i)
    {
        const std::string mark = "/files/mark";
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        curl_easy_setopt(curl, CURLOPT_URL, ("http://" + m_servers[i]->Base() + mark).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const auto deadline = std::chrono::steady_clock::now() + kLogDeadline;
        while (!LogHas(Log(i), mark) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(LogHas(Log(i), mark)) << "nginx logged no request for " << mark;
    }

    TempDir m_logs;
    TempDir m_install;
    RefusingPort m_refusing;
    std::array<std::unique_ptr<TempDir>, kMirrors> m_roots;
    std::array<std::unique_ptr<ServerProcess>, kMirrors> m_servers;
};

TEST_P(WeightedMirrorsTest, EachMirrorServesItsShare)
{
    const WeightCase& row = GetParam();
    for (size_t i = 0; i < row.mirrors.size(); ++i) {
        if (row.mirrors[i].serves != Serves::Files)
            continue;
        for (int f = 0; f < kFiles; ++f)
            m_roots[i]->Write(Name(f), Content(f));
    }
    {
        ScopedChdir here(m_install.Path());
        Updater updater;
        ASSERT_TRUE(updater.m_fileList.Parse(Manifest(row.mirrors).c_str(), nullptr));
        g_lines.clear();
        ASSERT_TRUE(updater.UpdateFiles(nullptr, Collect));
        EXPECT_EQ(updater.FilesFetched(), kFiles);
    }
    std::vector<std::string> weightLines;
    for (const std::string& line : g_lines) {
        if (line.find("weight") != std::string::npos)
            weightLines.push_back(line);
    }
    if (*row.said == '\0')
        EXPECT_TRUE(weightLines.empty()) << weightLines.front();
    else
        EXPECT_EQ(weightLines, std::vector<std::string>{"Mirror " + m_servers[1]->Base() + row.said});
    size_t installed = 0;
    for (const auto& item : std::filesystem::directory_iterator(m_install.Path())) {
        const std::string name = item.path().filename().u8string();
        if (name.compare(0, 1, "f") == 0)
            ++installed;
    }
    EXPECT_EQ(installed, static_cast<size_t>(kFiles)) << "files other than the release's";
    for (int f = 0; f < kFiles; ++f)
        EXPECT_EQ(m_install.Read(Name(f)), Content(f)) << Name(f);
    for (size_t i = 0; i < kMirrors; ++i) {
        WaitForLog(i);
        const Requests requests = Logged(Log(i));
        EXPECT_EQ(requests.delivered, row.delivered[i]) << "files mirror " << i << " delivered";
        EXPECT_EQ(requests.missing, row.missing[i]) << "files mirror " << i << " did not have";
    }
}

INSTANTIATE_TEST_SUITE_P(Weights, WeightedMirrorsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WeightCase>& info) { return std::string(info.param.name); });

} // namespace
