// A run over a record it cannot prove its own, against the real test servers: a record
// written by hand (naming a player's file with its true size and CRC-32), one of an
// earlier version, one that came with a copied folder, and a FIFO at its name each
// remove nothing, say so in one line, and end with the run's own record in its place.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "Deadline.h"
#include "LocalPath.h"
#include "LocalServers.h"
#include "RecordKey.h"
#include "ReleaseRecord.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

const std::string kPlayerFile = "cfg/player.cfg";
const std::string kPlayerBytes = "seta name \"the player's own\"\n";
const std::string kA = "a pak of the release";
const std::string kOld = "a pak the next release drops";

std::string Unusable(const std::string& why)
{
    return std::string("The release record ") + kRecordFileName + " in this folder cannot be used (" + why +
           "); no file that a release dropped is removed.";
}

class RecordProofTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_servers = new LocalServers(); }
    static void TearDownTestSuite()
    {
        delete s_servers;
        s_servers = nullptr;
    }

    // A manifest of the given files of kA, kOld, served from the HTTP mirror.
    static std::string Manifest(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string text = "<document><update version=\"1\"><mirrors><m url=\"{http}/files/\"/></mirrors><files>";
        for (const auto& [name, bytes] : files) {
            s_servers->Remote().Write(name, bytes);
            text += "<f name=\"" + name + "\" crc=\"" + std::to_string(CrcOf(bytes)) + "\" size=\"" +
                    std::to_string(bytes.size()) + "\"/>";
        }
        return s_servers->Expand(text + "</files></update></document>\n");
    }

    // One run in folder; true when every file came in.
    bool Run(const std::string& folder, const std::string& manifest)
    {
        ScopedChdir here(folder);
        Updater updater;
        updater.SetRecordKeyFile(KeyFile());
        EXPECT_TRUE(updater.m_fileList.Parse(manifest.c_str(), nullptr));
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        return updater.FilesFetched() == updater.FileCount();
    }

    std::string KeyFile() const { return m_settings / "quorv-updater/record-key"; }

    static LocalServers* s_servers;
    TempDir m_settings;
};

LocalServers* RecordProofTest::s_servers = nullptr;

struct ProofCase {
    const char* name;
    // Puts the record (and what it names) into the folder the second run updates, and
    // returns that folder; first is where the first run installed kA and kOld.
    std::function<std::string(const TempDir& first, const TempDir& second)> record;
    std::string why;          // the reason the line gives
    std::string keptFile;     // what the second release dropped, still there
};

const ProofCase kProofCases[] = {
    {"HandWrittenNamingThePlayersFile",
     [](const TempDir& first, const TempDir&) {
         first.Write(kRecordFileName, "quorv-release 2\n" + std::to_string(CrcOf(kPlayerBytes)) + " " +
                                          std::to_string(kPlayerBytes.size()) + " - " + kPlayerFile + "\nmac " +
                                          std::string(64, '0') + "\n");
         return first.Path();
     },
     "it was not written by this updater for this folder", kPlayerFile},
    {"EarlierVersionsRecord",
     [](const TempDir& first, const TempDir&) {
         first.Write(kRecordFileName, "quorv-release 1\n" + std::to_string(CrcOf(kOld)) + " " +
                                          std::to_string(kOld.size()) + " - old.pk3\n");
         return first.Path();
     },
     "an earlier version of the updater wrote it, and it cannot be shown to be this folder's", "old.pk3"},
    {"CameWithACopiedFolder",
     [](const TempDir& first, const TempDir& second) {
         for (const std::string& name : {std::string(kRecordFileName), std::string("a.pk3"), std::string("old.pk3"),
                                         kPlayerFile})
             second.Write(name, first.Read(name));
         return second.Path();
     },
     "it was not written by this updater for this folder", "old.pk3"},
#ifndef _WIN32
    {"FifoAtItsName",
     [](const TempDir& first, const TempDir&) {
         std::filesystem::remove(first / kRecordFileName);
         EXPECT_EQ(0, mkfifo((first / kRecordFileName).c_str(), 0600));
         return first.Path();
     },
     "it is not a file", "old.pk3"},
#endif
};

TEST_F(RecordProofTest, RecordNotProvenOursRemovesNothing)
{
    const std::string release1 = Manifest({{"a.pk3", kA}, {"old.pk3", kOld}});
    const std::string release2 = Manifest({{"a.pk3", kA}});
    for (const ProofCase& c : kProofCases) {
        SCOPED_TRACE(c.name);
        TempDir first, second;
        first.MakeDir("cfg");
        second.MakeDir("cfg");
        first.Write(kPlayerFile, kPlayerBytes);
        ASSERT_TRUE(Run(first.Path(), release1));
        const std::string folder = c.record(first, second);
        g_lines.clear();
        {
            Deadline deadline(std::string("the run over the record of case ") + c.name);
            EXPECT_TRUE(Run(folder, release2));
        }
        int recordLines = 0;
        for (const std::string& line : g_lines) {
            recordLines += line.find(kRecordFileName) != std::string::npos ? 1 : 0;
            EXPECT_NE(0u, line.find("Removed ")) << line;
        }
        EXPECT_EQ(1, recordLines);
        EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), Unusable(c.why)), g_lines.end()) << "no line: " << Unusable(c.why);
        const TempDir& in = folder == first.Path() ? first : second;
        EXPECT_TRUE(in.Exists(c.keptFile));
        EXPECT_EQ(kPlayerBytes, in.Read(kPlayerFile));
        // The run's own record has taken its place: the next run proves it.
        RecordKey key(KeyFile());
        std::vector<RecordedFile> recorded;
        bool found = false;
        std::string problem;
        EXPECT_TRUE(ReadReleaseRecord(folder, key, recorded, found, problem)) << problem;
        ASSERT_EQ(1u, recorded.size());
        EXPECT_EQ("a.pk3", recorded[0].path);
    }
}

// The first folder's record is its own: there the same release 2 removes what it dropped.
TEST_F(RecordProofTest, OwnRecordRemovesWhatTheReleaseDropped)
{
    TempDir install;
    ASSERT_TRUE(Run(install.Path(), Manifest({{"a.pk3", kA}, {"old.pk3", kOld}})));
    g_lines.clear();
    ASSERT_TRUE(Run(install.Path(), Manifest({{"a.pk3", kA}})));
    EXPECT_FALSE(install.Exists("old.pk3"));
    EXPECT_EQ(std::vector<std::string>{"Removed old.pk3: the release no longer has it."}, g_lines);
}

} // namespace
