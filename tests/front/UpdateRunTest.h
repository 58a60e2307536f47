// The fixture of the update run's suite against the real test servers, shared by its
// generic cases (UpdateRunTest.cpp) and the stand-in's own (UpdateRunTestStandIn.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "Environment.h"
#include "LocalServers.h"
#include "Resources.h"

inline const char* const kStart = "Attempting to contact download server...";
inline const char* const kChecking = "Checking local files...";
inline const char* const kDone = "Your files are now up to date.";
inline const char* const kCaption = "Quorv Updater";
inline const char* const kPlayQuestion =
    "The update has not finished: some files are still from the old release. Play anyway?";

// An expected line: "*" stands for any line, and a line ending in " *" for any that
// begins with the rest (the summary's time varies).
inline bool LineMatches(const std::string& line, const std::string& expected)
{
    if (expected == "*")
        return true;
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, " *") == 0)
        return line.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
    return line == expected;
}

// A real FTP server with the manifests, and an HTTP mirror, for the whole suite.
class UpdateRunTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_servers = new LocalServers;
        s_remote = &s_servers->Remote();
        s_remote->MakeDir("quorv");
        s_remote->Write("a.bin", "fresh a");
        s_remote->Write("slow.bin", std::string(400000, 's'));
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { ScopeTo(m_install.Path()); }
    void TearDown() override { ClearEnvironment("QUORV_MANIFEST_URL"); }

    void ScopeTo(const std::string& dir)
    {
        m_here.reset(); // back first, so the new scope returns to where the test began
        m_here = std::make_unique<ScopedChdir>(dir);
    }

    // Serves a manifest whose update element holds body, with the mirrors filled in.
    void Serve(const std::string& body)
    {
        ServeText(s_servers->Expand("<document><update" + body + "</update></document>\n"));
    }
    // Serves text as the manifest, as it is.
    void ServeText(const std::string& text)
    {
        s_remote->Write("quorv/filelist.xml", text);
        UseUrl(s_servers->FtpUrl("/quorv/filelist.xml"));
    }
    // The manifest's host and path, as a message names them: what follows the login.
    static std::string ManifestPlace()
    {
        const std::string url = s_servers->FtpUrl("/quorv/filelist.xml");
        return url.substr(url.find('@') + 1);
    }
    static void UseUrl(const std::string& url) { SetEnvironment("QUORV_MANIFEST_URL", url); }

    std::vector<std::string> Run(DialogSession& session)
    {
        testing::internal::CaptureStdout();
        session.Click(IDC_UPDATE);
        EXPECT_TRUE(session.WaitForRunEnd());
        testing::internal::GetCapturedStdout();
        return session.Lines();
    }

    TempDir m_install;
    std::unique_ptr<ScopedChdir> m_here;
    static LocalServers* s_servers;
    static const TempDir* s_remote;
};
