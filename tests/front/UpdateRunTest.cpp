#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "Crc32.h"
#include "DialogSession.h"
#include "Environment.h"
#include "FolderLock.h"
#include "GameStandIn.h"
#include "ProgressFunctor.h"
#include "ProgressLine.h"
#include "ReplacementFile.h"
#include "RunSummary.h"
#include "LocalServers.h"
#include "RunListener.h"
#include "Runtime.h"
#include "UpdateRun.h"
#include "UpdateRunTest.h"
#include "Updater.h"

LocalServers* UpdateRunTest::s_servers = nullptr;
const TempDir* UpdateRunTest::s_remote = nullptr;

TEST_F(UpdateRunTest, LineSequences)
{
    const std::string noFiles = "<mirrors/><files/>";
    const char* const kNothing = "0 files updated, 0 bytes in *"; // the closing summary
    struct Case {
        const char* name;
        std::string body; // empty: the server is unreachable
        std::vector<std::string> lines; // {place}: the manifest's host and path
        bool barsFull;
        bool folderHeld = false; // another run holds the installation folder
        bool wholeText = false; // body is the manifest's whole text, served as it is
    } const cases[] = {
        {"no version", ">" + noFiles, {kStart, "The most recent version is ", kChecking, kNothing, kDone}, true},
        {"notes only", " version=\"3\"><notes>one</notes><notes>two</notes>" + noFiles,
         {kStart, "The most recent version is 3", "NOTES:", "one", "two", kChecking, kNothing, kDone}, true},
        {"interleaved", " version=\"3\"><notes>n1</notes><changelog>c1</changelog><notes>n2</notes><changelog>c2</changelog>" + noFiles,
         {kStart, "The most recent version is 3", "CHANGELOG:", "c1", "c2", "NOTES:", "n1", "n2", kChecking, kNothing, kDone}, true},
        {"no mirrors element", " version=\"3\"><files/>",
         {kStart, "The manifest at {place} has no mirrors element.", "Unable to locate download server."}, false},
        {"no files element", " version=\"3\"><mirrors/>",
         {kStart, "The manifest at {place} has no files element.", "Unable to locate download server."}, false},
        {"no update element", "<document><updates/></document>",
         {kStart, "The manifest at {place} has no update element inside a document element.",
          "Unable to locate download server."}, false, false, true},
        {"not XML", "<document><update version=\"3\">\n<mirrors>\n  </update></document>\n",
         {kStart, "The manifest at {place} is not XML at line 3, column 3: Error reading end tag.",
          "Unable to locate download server."}, false, false, true},
        {"text, not markup", "Not Found\n",
         {kStart, "The manifest at {place} is not XML: it begins with text, not markup.",
          "Unable to locate download server."}, false, false, true},
        {"empty", "", {kStart, "The manifest at {place} is empty.", "Unable to locate download server."}, false, false,
         true},
        {"unreachable", "", {kStart, "*", "Unable to locate download server."}, false},
        {"one file fails everywhere", " version=\"4\"><mirrors><m url=\"{http}/status/404/\"/></mirrors><files><f name=\"a.bin\"/></files>",
         {kStart, "The most recent version is 4", kChecking, "Downloading a.bin", "The requested URL returned error: 404",
          "Unable to update a.bin", kNothing, "1 file could not be updated."}, true},
        {"file fetched", " version=\"4\"><mirrors><m url=\"{http}/files/\"/></mirrors><files><f name=\"a.bin\"/></files>",
         {kStart, "The most recent version is 4", kChecking, "Downloading a.bin", "1 file updated, 7 bytes in *", kDone}, true},
        {"control characters shown, not obeyed",
         " version=\"4&#10;5\"><changelog>&#27;[2Jgone</changelog><mirrors/><files/>",
         {kStart, "The most recent version is 4\\n5", "CHANGELOG:", "\\x1B[2Jgone", kChecking, kNothing, kDone}, true},
        {"another run holds the folder", " version=\"4\"><mirrors><m url=\"{http}/files/\"/></mirrors><files><f name=\"a.bin\"/></files>",
         {"Another update is running in this folder; this one changes nothing. Try again when it has finished."}, false,
         true},
    };
    const RefusingPort refusing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wholeText)
            ServeText(c.body);
        else if (c.body.empty())
            UseUrl("ftp://u:p@127.0.0.1:" + std::to_string(refusing.Port()) + "/quorv/filelist.xml");
        else
            Serve(c.body);
        FolderLock otherRun;
        std::string error;
        if (c.folderHeld) {
            ASSERT_EQ(otherRun.Acquire(m_install.Path(), error), FolderLock::Result::Locked) << error;
        }
        DialogSession session;
        const auto lines = Run(session);
        ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string wanted = c.lines[i];
            if (const size_t place = wanted.find("{place}"); place != std::string::npos)
                wanted.replace(place, std::string("{place}").size(), ManifestPlace());
            EXPECT_PRED2(LineMatches, lines[i], wanted);
        }
        // A failed fetch never sets the bars to full, and its transfer bar is emptied
        // (also where the manifest itself arrived whole): nothing succeeded.
        EXPECT_EQ(session.Pos(session.Dialog().m_filesProgress) == 10000, c.barsFull);
        EXPECT_EQ(session.Pos(session.Dialog().m_transferProgress), c.barsFull ? 10000 : 0);
        // Every run ends idle again, so Update can be pressed once more.
        EXPECT_TRUE(session.UpdateEnabled());
        EXPECT_FALSE(session.Dialog().Runs().Active());
    }
}

// A transfer setting that is not one is said and not used; the run goes on as usual.
TEST_F(UpdateRunTest, SettingsThatAreNotUsedAreSaid)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* line; // nullptr: none
    } const cases[] = {
        {"QUORV_MAX_TRANSFERS", "abc", "QUORV_MAX_TRANSFERS=abc is not a number from 1 to 64; it is not used (8 transfers at once)."},
        {"QUORV_MAX_TRANSFERS", "0", "QUORV_MAX_TRANSFERS=0 is not a number from 1 to 64; it is not used (8 transfers at once)."},
        {"QUORV_MAX_TRANSFERS", "3", nullptr},
        {"QUORV_FTP_ACTIVE", "yes", "QUORV_FTP_ACTIVE=yes is not 1 or 0; it is not used."},
        {"QUORV_FTP_ACTIVE", "0", nullptr},
        {"QUORV_SPREAD_MIN_BYTES", "32M", "QUORV_SPREAD_MIN_BYTES=32M is not a number of bytes; it is not used (33554432)."},
        {"QUORV_SPREAD_MIN_BYTES", "-1", "QUORV_SPREAD_MIN_BYTES=-1 is not a number of bytes; it is not used (33554432)."},
        {"QUORV_SPREAD_MIN_BYTES", "99999999999999999999", "QUORV_SPREAD_MIN_BYTES=99999999999999999999 is not a number of bytes; it is not used (33554432)."},
        {"QUORV_SPREAD_MIN_BYTES", "0", nullptr},
        {"QUORV_KEEP_REMOVED", "yes", "QUORV_KEEP_REMOVED=yes is not 0 or 1; files a release no longer lists are kept."},
        {"QUORV_KEEP_REMOVED", "1", nullptr},
        {"QUORV_KEEP_REMOVED", "0", nullptr},
    };
    Serve(" version=\"6\"><mirrors/><files/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        SetEnvironment(c.variable, c.value);
        DialogSession session;
        const auto lines = Run(session);
        ClearEnvironment(c.variable);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.line != nullptr ? c.line : kStart);
        EXPECT_EQ(lines.back(), kDone);
    }
}

// The player's setting reaches the run: a file that the release dropped goes and the
// summary counts it, unless QUORV_KEEP_REMOVED=1 keeps it.
TEST_F(UpdateRunTest, DroppedFileGoesUnlessThePlayerKeepsIt)
{
    struct Case {
        const char* keep; // nullptr: not set
        bool removed;
        const char* line;
        const char* summary;
    } const cases[] = {
        {nullptr, true, "Removed gone.bin: the release no longer has it.", "0 files updated, 1 removed, 0 bytes in *"},
        {"1", false, "Kept gone.bin, which the release no longer has: QUORV_KEEP_REMOVED is set.",
         "0 files updated, 0 bytes in *"},
    };
    const std::string a = "<f name=\"a.bin\" crc=\"" + std::to_string(CrcOf("fresh a")) + "\"/>";
    const std::string gone = "<f name=\"gone.bin\" crc=\"" + std::to_string(CrcOf("gone")) + "\"/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir install;
        ScopeTo(install.Path());
        install.Write("a.bin", "fresh a");
        install.Write("gone.bin", "gone");
        Serve(" version=\"1\"><mirrors><m url=\"{http}/files/\"/></mirrors><files>" + a + gone + "</files>");
        {
            DialogSession session;
            EXPECT_EQ(Run(session).back(), kDone);
        }
        if (c.keep != nullptr)
            SetEnvironment("QUORV_KEEP_REMOVED", c.keep);
        Serve(" version=\"2\"><mirrors><m url=\"{http}/files/\"/></mirrors><files>" + a + "</files>");
        DialogSession session;
        const auto lines = Run(session);
        ClearEnvironment("QUORV_KEEP_REMOVED");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return LineMatches(line, c.summary); }));
        EXPECT_EQ(lines.back(), kDone);
        EXPECT_EQ(!c.removed, install.Exists("gone.bin"));
        ScopeTo(m_install.Path());
    }
}

TEST_F(UpdateRunTest, UpToDateRunAndSecondRunKeepEarlierLines)
{
    m_install.Write("a.bin", "old a");
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(crc, "fresh a", 7);
    Crc32Final(crc);
    Serve(" version=\"5\"><mirrors><m url=\"{http}/files/\"/></mirrors><files><f name=\"a.bin\" crc=\"" +
          std::to_string(crc) + "\"/></files>");
    DialogSession session;
    const auto first = Run(session);
    EXPECT_EQ(first.back(), kDone);
    EXPECT_EQ(session.Pos(session.Dialog().m_filesProgress), 10000);
    // The second run finds the file current and keeps every earlier line above its own.
    const auto second = Run(session);
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + first.size()), first);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second[second.size() - 3], kChecking);
    EXPECT_PRED2(LineMatches, second[second.size() - 2], "0 files updated, 0 bytes in *");
    EXPECT_EQ(second.back(), kDone);
    EXPECT_EQ(session.Pos(session.Dialog().m_transferProgress), 10000);
    EXPECT_EQ(session.Pos(session.Dialog().m_filesProgress), 10000);
}

TEST_F(UpdateRunTest, NoLocationSaysSoAndStaysUsable)
{
    ClearEnvironment("QUORV_MANIFEST_URL");
    DialogSession session;
    const auto lines = Run(session);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("QUORV_MANIFEST_URL"), std::string::npos);
    EXPECT_TRUE(session.UpdateEnabled());
}

TEST_F(UpdateRunTest, ProgressLineAndBars)
{
    struct Case {
        double t, d, ut, u;
        const char* line;
        int transfer; // -1: unchanged
    } const cases[] = {
        {1536000, 512000, 0, 0, "Downloaded 33.3333% on 1500 KBytes\n", 3333},
        {1536000, 1536000, 0, 0, "Downloaded 100% on 1500 KBytes\n", 10000},
        {2147483648.0, 1073741824.0, 0, 0, "Downloaded 50% on 2.09715e+06 KBytes\n", 5000},
        {3, 1, 0, 0, "Downloaded 33.3333% on 0.00292969 KBytes\n", 3333},
        {0, 0, 2048, 1024, "Uploaded 50% on 2 KBytes\n", -1},
    };
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    const UpdateRun run(dialog);
    ProgressFunctor progress(dialog, run);
    for (const Case& c : cases) {
        dialog.m_transferProgress.SendMessage(PBM_SETPOS, 77);
        dialog.m_filesProgress.SendMessage(PBM_SETPOS, 55);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(progress(c.t, c.d, c.ut, c.u));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(session.Pos(dialog.m_transferProgress), c.transfer < 0 ? 77 : c.transfer);
        EXPECT_EQ(session.Pos(dialog.m_filesProgress), 55); // no files yet: left alone
    }
    // Before either size is known there is no line (it would read "-nan%").
    testing::internal::CaptureStdout();
    EXPECT_TRUE(progress(0, 0, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Progress reports that would leave both bars where they are send no message.
TEST_F(UpdateRunTest, UnchangedPositionsSendNothing)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    auto changes = [&](CProgressCtrl& bar) { return session.Changes(bar); };
    const int transferBefore = changes(dialog.m_transferProgress);
    const int filesBefore = changes(dialog.m_filesProgress);
    const UpdateRun run(dialog);
    ProgressFunctor progress(dialog, run);
    RunProgress standing;
    standing.filesTotal = 1;
    progress.RunProgressed(standing);
    testing::internal::CaptureStdout();
    for (double done = 0; done < 1000; done += 1)
        progress(10000000, done, 0, 0); // all below one step of the bar
    progress(10000000, 5000000, 0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(changes(dialog.m_transferProgress) - transferBefore, 2);
    EXPECT_EQ(changes(dialog.m_filesProgress) - filesBefore, 1);
    EXPECT_EQ(session.Pos(dialog.m_transferProgress), 5000);
}

// Closing during a transfer from a slow server cancels the run: the dialog ends
// within a few seconds, once its worker has returned; the previous copy is intact and
// what arrived stays for the next run to continue.
TEST_F(UpdateRunTest, ClosingDuringATransferCancelsTheRun)
{
    constexpr auto kBound = std::chrono::seconds(5);
    m_install.Write("slow.bin", "previous copy");
    Serve("><mirrors><m url=\"{http}/slow/\"/></mirrors><files><f name=\"slow.bin\" crc=\"" +
          std::to_string(CrcOf(std::string(400000, 's'))) + "\"/></files>");
    std::mutex heardMutex;
    std::vector<std::string> heard; // the dialog goes with its list: the lines as they came
    DialogSession session([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(heardMutex);
        heard.push_back(line);
    });
    testing::internal::CaptureStdout();
    session.Click(IDC_UPDATE);
    // Closed only once bytes of the file are arriving (the bar shows the manifest's
    // 10000 until then).
    const auto underWay = [&session] {
        const auto lines = session.Lines();
        const int pos = session.Pos(session.Dialog().m_transferProgress);
        return !lines.empty() && lines.back() == "Downloading slow.bin" && pos > 0 && pos < 10000;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!underWay() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(underWay());
    const auto closed = std::chrono::steady_clock::now();
    session.PressEscape();
    EXPECT_EQ(session.Result(), IDCANCEL);
    EXPECT_LT(std::chrono::steady_clock::now() - closed, kBound);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "Update aborted.");
    EXPECT_EQ(m_install.Read("slow.bin"), "previous copy");
    EXPECT_TRUE(m_install.Exists(ReplacementFile::TemporaryPathFor("slow.bin")));
}

namespace {

// Waits until the caption tells the file pass of a run (at most 30 s).
bool WaitForFilePass(DialogSession& session)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.Caption().find(" of 2 files") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return session.Caption().find(" of 2 files") != std::string::npos;
}

} // namespace

// The caption tells the run while it goes and is the program's name again at its end.
TEST_F(UpdateRunTest, CaptionTellsTheRunWhileItGoes)
{
    Serve("><mirrors><m url=\"{http}/slow/\"/></mirrors><files><f name=\"slow.bin\"/><f name=\"a.bin\"/></files>");
    DialogSession session;
    EXPECT_EQ(session.Caption(), kCaption);
    testing::internal::CaptureStdout();
    session.Click(IDC_UPDATE);
    ASSERT_TRUE(WaitForFilePass(session));
    const std::string during = session.Caption();
    EXPECT_EQ(during.rfind(std::string(kCaption) + " \u2013 ", 0), 0u) << during;
    EXPECT_NE(during.find("%"), std::string::npos) << during;
    ASSERT_TRUE(session.WaitForRunEnd());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(session.Caption(), kCaption);
    const auto lines = session.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_PRED2(LineMatches, lines[lines.size() - 2], "2 files updated, 400.0 kB in *");
    EXPECT_EQ(lines.back(), kDone);
}

// Play during a run asks first. No: the run goes on and ends as usual, and no game
// starts. Yes: the run is cancelled as closing cancels it, what arrived stays, and the
// game starts. Enter and Escape both answer No.
TEST_F(UpdateRunTest, PlayDuringARunAsksFirst)
{
    struct Case {
        const char* name;
        int answer; // a button, or a key (DialogSession::kEnter, kEscape)
        bool played;
    } const cases[] = {
        {"no", IDNO, false},
        {"yes", IDYES, true},
        {"Enter", DialogSession::kEnter, false},
        {"Escape", DialogSession::kEscape, false},
    };
    const std::string slow(400000, 's');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir install;
        ScopeTo(install.Path());
        WriteGame(install, "Hovra.exe");
        install.Write("slow.bin", "previous copy");
        Serve("><mirrors><m url=\"{http}/slow/\"/></mirrors><files><f name=\"slow.bin\" crc=\"" +
              std::to_string(CrcOf(slow)) + "\"/><f name=\"a.bin\"/></files>");
        std::mutex heardMutex;
        std::vector<std::string> heard; // the dialog may go with its list
        DialogSession session([&](const std::string& line) {
            std::lock_guard<std::mutex> lock(heardMutex);
            heard.push_back(line);
        });
        testing::internal::CaptureStdout();
        session.Click(IDC_UPDATE);
        ASSERT_TRUE(WaitForFilePass(session));
        EXPECT_EQ(session.ClickAnswering(IDC_PLAY, c.answer), kPlayQuestion);
        if (c.played) {
            session.Result(); // the quit message ended the dialog
        } else {
            ASSERT_TRUE(session.WaitForRunEnd());
            EXPECT_TRUE(session.Open());
        }
        testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(heardMutex);
            lines = heard;
        }
        ASSERT_GE(lines.size(), 2u);
        if (c.played) {
            EXPECT_EQ(lines[lines.size() - 2], "Update aborted.");
            EXPECT_EQ(lines.back(), "Launching Game...");
            EXPECT_EQ(install.Read("slow.bin"), "previous copy");
            EXPECT_TRUE(install.Exists(ReplacementFile::TemporaryPathFor("slow.bin")));
            EXPECT_NE(WaitForGameRecord(install, "launched.txt").find("[quorv]"), std::string::npos);
        } else {
            EXPECT_PRED2(LineMatches, lines[lines.size() - 2], "2 files updated, 400.0 kB in *");
            EXPECT_EQ(lines.back(), kDone);
            EXPECT_TRUE(install.Read("slow.bin") == slow); // (not printed: 400,000 bytes)
            EXPECT_FALSE(install.Exists("launched.txt"));
        }
        ScopeTo(m_install.Path());
    }
}

namespace {

std::string Ended(RunOutcome outcome)
{
    const char* const names[] = {"none", "all updated", "some failed", "manifest failed", "cancelled"};
    return std::string("ended: ") + names[static_cast<int>(outcome)];
}

// Stands where the dialog stands: hears the run's reports, in the order they came, and
// nothing of its progress (which depends on timing).
class HeardReports : public RunListener {
public:
    void AddStatusLine(CString) override {}
    void SetTransferProgress(double, double, int, int) override {}
    void ShowRunProgress(const RunProgress&, double) override {}
    void ShowRunComplete(const std::string& summary) override { Hear("complete: " + summary); }
    void ShowManifestFailed() override { Hear("manifest failed"); }
    void RunEnded(RunOutcome outcome) override { Hear(Ended(outcome)); }

    std::vector<std::string> Reports() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    void Hear(const std::string& report)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(report);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_reports; // guarded by m_mutex
};

} // namespace

// The run needs no dialog: any listener hears how the file pass or the manifest ended,
// and then, last and once, the run's outcome, the one the tracker keeps.
TEST_F(UpdateRunTest, ListenerHearsHowEachRunEnds)
{
    const std::string oneFile = "<files><f name=\"a.bin\"/></files>";
    struct Case {
        const char* name;
        std::string body; // empty: no update server is configured
        std::vector<std::string> reports;
        bool folderHeld = false; // another run holds the installation folder
    } const cases[] = {
        {"no location", "", {"manifest failed", Ended(RunOutcome::ManifestFailed)}},
        {"no files element", " version=\"3\"><mirrors/>", {"manifest failed", Ended(RunOutcome::ManifestFailed)}},
        {"another run holds the folder", " version=\"3\"><mirrors/><files/>",
         {"manifest failed", Ended(RunOutcome::ManifestFailed)}, true},
        {"one file fails everywhere", " version=\"4\"><mirrors><m url=\"{http}/status/404/\"/></mirrors>" + oneFile,
         {"complete: 0 files updated, 0 bytes in *", Ended(RunOutcome::SomeFailed)}},
        {"file fetched", " version=\"4\"><mirrors><m url=\"{http}/files/\"/></mirrors>" + oneFile,
         {"complete: 1 file updated, 7 bytes in *", Ended(RunOutcome::AllUpdated)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir install;
        ScopeTo(install.Path());
        if (c.body.empty())
            ClearEnvironment("QUORV_MANIFEST_URL");
        else
            Serve(c.body);
        FolderLock otherRun;
        std::string error;
        if (c.folderHeld) {
            ASSERT_EQ(otherRun.Acquire(install.Path(), error), FolderLock::Result::Locked) << error;
        }
        HeardReports heard;
        UpdateRun run(heard);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(run.Start());
        const bool ended = run.Runs().WaitIdle(std::chrono::seconds(30));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        const auto reports = heard.Reports();
        ASSERT_EQ(reports.size(), c.reports.size()) << testing::PrintToString(reports);
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_PRED2(LineMatches, reports[i], c.reports[i]);
        EXPECT_EQ(reports.back(), Ended(run.Runs().LastOutcome()));
        ScopeTo(m_install.Path());
    }
}

// On a terminal the progress lines rewrite one line in place, which ends when its
// transfer is complete or other text follows; elsewhere each is a line of its own.
TEST(ProgressLine, InPlaceOnATerminalOnlyAndEndedBeforeOtherText)
{
    struct Case {
        bool terminal;
        const char* out;
    } const cases[] = {
        {false, "a 50%\na 100%\na 100%\nb 10%\n"},
        {true, "\ra 50%\x1b[K\ra 100%\x1b[K\n\rb 10%\x1b[K\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ProgressLine line(out, c.terminal);
        line.Show("a 50%", false);
        line.Show("a 100%", true);
        line.Show("a 100%", true); // libcurl reports a finished transfer more than once
        line.End();                // nothing open: nothing written
        line.Show("b 10%", false);
        line.End();
        EXPECT_EQ(out.str(), c.out) << (c.terminal ? "terminal" : "file");
    }
}

// The terminal's line for the run as a whole.
TEST(RunSummary, ProgressLineTellsTheWholeRun)
{
    struct Case {
        RunProgress run;
        double seconds;
        const char* line;
    } const cases[] = {
        {{3, 10, 12300000, 51400000}, 3.0, "3 of 10 files, 12.3 MB of 51.4 MB (23%), 4.1 MB/s, 10 s left"},
        {{0, 1, 0, 0}, 0.1, "0 of 1 file, 0 bytes of 0 bytes"},
        {{1, 2, 500, 1000}, 0.2, "1 of 2 files, 500 bytes of 1.0 kB (50%)"}, // too soon for a speed
        {{2, 2, 1000, 1000}, 1.0, "2 of 2 files, 1.0 kB of 1.0 kB (100%), 1.0 kB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunProgressLine(c.run, c.seconds), c.line);
}

// The same run told short enough for the window's caption.
TEST(RunSummary, CaptionLineTellsTheRunShort)
{
    struct Case {
        RunProgress run;
        double seconds;
        const char* line;
    } const cases[] = {
        {{3, 12, 450, 1000}, 0.2, "3 of 12 files, 45%"}, // too soon for a speed
        {{3, 12, 450, 1000}, 4.5, "3 of 12 files, 45%, 6 s left"},
        {{0, 1, 1000, 60000}, 1.0, "0 of 1 file, 1%, 59 s left"},
        {{0, 1, 1000, 61000}, 1.0, "0 of 1 file, 1%, 1 min left"},
        {{1, 2, 1000, 150000}, 1.0, "1 of 2 files, 0%, 2 min left"},
        {{0, 1, 0, 0}, 0.1, "0 of 1 file"},
        {{2, 2, 1000, 1000}, 1.0, "2 of 2 files, 100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunCaptionLine(c.run, c.seconds), c.line);
}

TEST(RunSummary, SaysFilesBytesAndTime)
{
    struct Case {
        int files;
        uint64_t bytes;
        double seconds;
        int removed;
        const char* line;
        uint64_t rateLimit = 0;
    } const cases[] = {
        {3, 51400000, 2.1, 0, "3 files updated, 51.4 MB in 2.1 s."},
        {1, 1, 0.04, 0, "1 file updated, 1 byte in 0.0 s."},
        {0, 0, 0.25, 0, "0 files updated, 0 bytes in 0.2 s."},
        {2, 999, 1, 0, "2 files updated, 999 bytes in 1.0 s."},
        {2, 1000, 1, 0, "2 files updated, 1.0 kB in 1.0 s."},
        {9, 4300000000ull, 61.5, 0, "9 files updated, 4.3 GB in 61.5 s."},
        {0, 0, 0.25, 1, "0 files updated, 1 removed, 0 bytes in 0.2 s."},
        {2, 1000, 1, 12, "2 files updated, 12 removed, 1.0 kB in 1.0 s."},
        {1, 67108864, 32.04, 0, "1 file updated, 67.1 MB in 32.0 s, limited to 2 MiB/s.", 2097152},
        {1, 1000, 1, 0, "1 file updated, 1.0 kB in 1.0 s, limited to 500 KiB/s.", 512000},
        {1, 1000, 1, 2, "1 file updated, 2 removed, 1.0 kB in 1.0 s, limited to 1536 KiB/s.", 1572864},
        {1, 1000, 1, 0, "1 file updated, 1.0 kB in 1.0 s, limited to 1500 bytes/s.", 1500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunSummaryLine(c.files, c.bytes, c.seconds, c.removed, c.rateLimit), c.line);
}
