// The fixture of the Updater's suite against the real test servers, shared by its
// generic cases (UpdaterTest.cpp) and each system's own (UpdaterTestPosix.cpp,
// UpdaterTestWin32.cpp).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "LocalServers.h"
#include "Updater.h"

// Records what the run's counters read while a transfer reports progress.
class CountingProgress : public TransferProgressFunctor {
public:
    explicit CountingProgress(const Updater* updater) : m_updater(updater) {}
    bool operator()(double, double, double, double) override
    {
        ++calls;
        maxFileCount = std::max(maxFileCount, m_updater->FileCount());
        return true;
    }
    int calls = 0;
    int maxFileCount = 0;

private:
    const Updater* m_updater;
};

// A name that is not plain URL text: asked for encoded, stored as it is (each system's
// in UpdaterTest's file for it).
extern const char* const kOddName;

inline const char* const kOutside = "a.bin is refused: its path leaves the installation folder.";

inline const char* const kOneFileManifest =
    "<document><update version=\"2.0\"><notes>n</notes><mirrors><m url=\"http://x/\"/></mirrors>"
    "<files><f name=\"a.bin\" crc=\"1\"/></files></update></document>\n";

class UpdaterTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_servers = new LocalServers;
        const TempDir* s_remote = &s_servers->Remote();
        s_remote->MakeDir("quorv");
        s_remote->Write("quorv/filelist.xml", kOneFileManifest);
        s_remote->Write("quorv/empty.xml", "");
        // What follows the NUL would not parse.
        s_remote->Write("quorv/with-nul.xml", std::string(kOneFileManifest) + '\0' + "<files><garbage");
        s_remote->Write("a.bin", "new content of a");
        s_remote->Write("prefix.bin", "prefixed");
        s_remote->Write("zero.bin", "");
        s_remote->Write("big.bin", std::string(200000, 'b'));
        s_remote->Write("huge.bin", std::string(1000000, 'h'));
        s_remote->Write(kOddName, "odd");
        s_remote->Write("rate 100%.cfg", "rate");
        s_remote->Write("a+b&c=d.cfg", "form");
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { g_lines.clear(); }

    static std::string Ftp(const std::string& path, const std::string& password = LocalServers::kPassword)
    {
        return s_servers->FtpUrl(path, password);
    }
    static std::string Expand(const std::string& text) { return s_servers->Expand(text); }

    // Runs the file pass in a fresh installation over the given lists.
    void RunUpdate(Updater& updater, const std::vector<std::string>& mirrors, const std::vector<FileEntry>& files,
                   MessageCallback report = Collect)
    {
        for (const std::string& mirror : mirrors)
            updater.m_fileList.mirrors.push_back(Expand(mirror));
        updater.m_fileList.files.assign(files.begin(), files.end());
        CountingProgress progress(&updater);
        EXPECT_TRUE(updater.UpdateFiles(&progress, report));
    }

    static LocalServers* s_servers;
};
