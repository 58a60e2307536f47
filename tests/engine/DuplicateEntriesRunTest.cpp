// A manifest that lists one file more than once, fetched and run against nginx as a
// player's updater does: repeats with the same checks cost one request, a file listed
// with conflicting checks costs none, keeps its bytes and fails the run with a line
// while the rest of the release comes in; what --check foresees agrees with the run.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "CrcOf.h"
#include "LocalPath.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

const std::string kA = "a, as the mirror has it";
const std::string kOtherA = "a, as another entry claims it";
const std::string kB = "b, listed once";
const std::string kPlayersA = "a, the copy the player has";
// Ways to write the folder of quorv/a.pk3 that the path rule reads as one.
const char* const kSpellings[] = {"quorv/", "quorv//", "./quorv/", "quorv\\", "quorv/maps/../"};
const std::string kRefusedLine = "quorv/a.pk3 is refused: the manifest lists it more than once, with different checks.";

struct Entry {
    std::string bytes; // the checks the entry gives: this content's crc and size
    size_t copies;     // listed this many times, in turn through kSpellings
};

struct RepeatCase {
    const char* name;
    std::vector<Entry> entriesOfA; // quorv/a.pk3's entries; one entry of quorv/b.pk3 follows
    std::string before;            // quorv/a.pk3 in the folder before the run, "" for none
    int requestsOfA;               // what nginx serves of a.pk3 in the run
    std::string after;             // quorv/a.pk3 after the run
    bool refused;                  // the run says kRefusedLine and does not bring the release in whole
    std::vector<std::string> foreseen; // what --check says of each file, in order
};

const RepeatCase kCases[] = {
    {"IdenticalRepeatsAreFetchedOnce", {{kA, 1000}}, "", 1, kA, false,
     {"quorv/a.pk3 download", "quorv/b.pk3 download"}},
    {"ConflictingFileIsNeitherFetchedNorChanged", {{kA, 3}, {kOtherA, 1}}, kPlayersA, 0, kPlayersA, true,
     {"quorv/a.pk3 refuse", "quorv/b.pk3 download"}},
    // Its file holds one entry's bytes, but which entry is right cannot be told.
    {"ConflictingFileIsNeverCurrent", {{kOtherA, 1}, {kA, 1}}, kOtherA, 0, kOtherA, true,
     {"quorv/a.pk3 refuse", "quorv/b.pk3 download"}},
};

void PrintTo(const RepeatCase& row, std::ostream* out)
{
    *out << row.name;
}

constexpr auto kLogDeadline = std::chrono::seconds(10);

std::string EntryText(const std::string& localpath, const std::string& name, const std::string& bytes)
{
    return "<f name=\"" + name + "\" localpath=\"" + localpath + "\" crc=\"" + std::to_string(CrcOf(bytes)) +
           "\" size=\"" + std::to_string(bytes.size()) + "\"/>";
}

const char* ForeseenName(Updater::Foreseen what)
{
    switch (what) {
    case Updater::Foreseen::Download:
        return "download";
    case Updater::Foreseen::Take:
        return "take";
    case Updater::Foreseen::Remove:
        return "remove";
    case Updater::Foreseen::Keep:
        return "keep";
    case Updater::Foreseen::Refuse:
        return "refuse";
    }
    return "?";
}

class DuplicateEntriesRunTest : public ::testing::TestWithParam<RepeatCase> {
protected:
    void SetUp() override
    {
        g_lines.clear();
        const RepeatCase& row = GetParam();
        m_remote.Write("a.pk3", kA);
        m_remote.Write("b.pk3", kB);
        std::string files;
        size_t spelling = 0;
        for (const Entry& entry : row.entriesOfA) {
            for (size_t i = 0; i < entry.copies; ++i, ++spelling)
                files += EntryText(kSpellings[spelling % std::size(kSpellings)], "a.pk3", entry.bytes);
        }
        files += EntryText("quorv/", "b.pk3", kB);
        m_remote.Write("filelist.xml", "<document><update version=\"1\"><mirrors><m url=\"http://" + m_nginx.Base() +
                                           "/files/\"/></mirrors><files>" + files + "</files></update></document>\n");
        m_install.MakeDir("quorv");
        if (!row.before.empty())
            m_install.Write("quorv/a.pk3", row.before);
    }

    std::string ManifestUrl() const { return "http://" + m_nginx.Base() + "/files/filelist.xml"; }

    // Requests nginx logged for uri.
    int Requests(const std::string& uri) const
    {
        int count = 0;
        std::ifstream in(m_logs / "access.log");
        for (std::string line; std::getline(in, line);)
            count += line.compare(0, uri.size() + 1, uri + " ") == 0 ? 1 : 0;
        return count;
    }

    // nginx logs a request once it has sent it, which may be after the client has it
    // all: one request more, asked after the run, is logged after every one of the run.
    void WaitForLog() const
    {
        const std::string mark = "/files/mark";
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        curl_easy_setopt(curl, CURLOPT_URL, ("http://" + m_nginx.Base() + mark).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const auto deadline = std::chrono::steady_clock::now() + kLogDeadline;
        while (Requests(mark) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Requests(mark), 1) << "nginx logged no request for " << mark;
    }

    TempDir m_remote;
    TempDir m_logs;
    TempDir m_install;
    TempDir m_settings; // the user's, where the release record's key is kept
    ServerProcess m_nginx{"nginx_mirror.py", {m_remote.Path(), m_logs / "access.log"}};
};

TEST_P(DuplicateEntriesRunTest, OneFileOneFetchAndConflictsRefused)
{
    const RepeatCase& row = GetParam();
    ScopedChdir here(m_install.Path());
    std::vector<std::string> foreseen;
    {
        Updater check;
        check.UseFolderState(false);
        ASSERT_TRUE(check.FetchManifest(nullptr, ManifestUrl(), Collect));
        check.Foresee(Collect, [&](const Updater::ForeseenFile& file) {
            foreseen.push_back(file.shownAs + " " + ForeseenName(file.what));
        });
    }
    EXPECT_EQ(foreseen, row.foreseen) << "--check does not foresee the run";

    bool allIn = false;
    {
        Updater updater;
        updater.SetRecordKeyFile(m_settings / "record-key");
        ASSERT_TRUE(updater.FetchManifest(nullptr, ManifestUrl(), Collect));
        ASSERT_TRUE(updater.UpdateFiles(nullptr, Collect));
        allIn = updater.FilesFetched() == updater.FileCount();
    }
    WaitForLog();
    EXPECT_EQ(Requests("/files/a.pk3"), row.requestsOfA);
    EXPECT_EQ(Requests("/files/b.pk3"), 1);
    EXPECT_EQ(m_install.Read("quorv/a.pk3"), row.after);
    EXPECT_EQ(m_install.Read("quorv/b.pk3"), kB) << "the rest of the release did not come in";
    EXPECT_EQ(allIn, !row.refused);
    EXPECT_EQ(std::count(g_lines.begin(), g_lines.end(), kRefusedLine), row.refused ? 1 : 0);
    // Only a release brought in whole is recorded, so the refused file is never judged installed.
    EXPECT_EQ(m_install.Exists(kRecordFileName), !row.refused);
}

INSTANTIATE_TEST_SUITE_P(Rows, DuplicateEntriesRunTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

} // namespace
