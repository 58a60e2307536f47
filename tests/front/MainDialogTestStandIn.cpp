// The main dialog on the stand-in framework: what only it can show (the handles its
// core hands out, the record of message boxes, how often the user-interface thread was
// woken), and its dialog units and pictures.
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppResources.h"
#include "DialogSession.h"
#include "MainDialogTestPlatform.h"
#include "Resources.h"

std::pair<int, int> SizeOf(HBITMAP bitmap)
{
    return {bitmap->width, bitmap->height};
}

// Fixed here, with the system's rounding.
std::pair<int, int> InPixels(CWnd&, int cx, int cy)
{
    return {(cx * 6 + 2) / 4, (cy * 13 + 4) / 8};
}

// The core hands out one handle per picture, so they can be compared; and the dialog
// opens without a message box.
TEST(MainDialog, BannersAreTheResourcesPicturesAndNoBoxOpens)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    ASSERT_EQ(dialog.m_banners.size(), 10u);
    UINT id = 129;
    for (CBitmap* bitmap : dialog.m_banners)
        EXPECT_EQ(bitmap->GetSafeHandle(), LoadBitmapResource(static_cast<int>(id++)));
    EXPECT_EQ(reinterpret_cast<HBITMAP>(dialog.m_banner.SendMessage(STM_GETIMAGE, IMAGE_BITMAP)),
              LoadBitmapResource(129));
    EXPECT_EQ(session.Backend().MessageBoxesBeforeOpen(), 0);
}

TEST(MainDialog, VersionNumbersOfTheResources)
{
    const auto& version = AppResources().fileVersion;
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[3], 3);
}

namespace {

// Waits on the user-interface thread until it has been woken at least count times in
// all (at most 30 s): a worker that waits for it has then sent its message.
bool WaitForWakes(DialogSession& session, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.Backend().Wakes() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return session.Backend().Wakes() >= count;
}

} // namespace

// The worker's lines wait for the list together: however many it says while the
// user-interface thread is busy, they cost one hand-over, and come in order.
TEST(MainDialog, QueuedLinesAreHandedOverTogether)
{
    constexpr int kLines = 100;
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    int handOvers = -1;
    session.OnUi([&] {
        const int before = session.Backend().Wakes();
        std::thread worker([&] {
            for (int i = 0; i < kLines; ++i)
                dialog.QueueStatusLine(CString(("line " + std::to_string(i)).c_str()));
        });
        worker.join(); // it does not wait for this thread, which is busy until then
        handOvers = session.Backend().Wakes() - before;
    });
    session.HandlePosted();
    EXPECT_EQ(handOvers, 1);
    const auto lines = session.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)], "line " + std::to_string(i));
}

// A line the worker queued is in the list before its next message takes effect, even
// when that message reaches the user-interface thread before the lines' own hand-over:
// each line comes with the transfer bar where the worker had left it.
TEST(MainDialog, QueuedLinesComeBeforeTheWorkersNextMessage)
{
    std::vector<std::pair<std::string, int>> heard; // user-interface thread only
    CWinUpdaterDlg* shown = nullptr;
    DialogSession session([&](const std::string& line) {
        heard.emplace_back(line, static_cast<int>(shown->m_transferProgress.SendMessage(PBM_GETPOS)));
    });
    CWinUpdaterDlg& dialog = session.Dialog();
    shown = &dialog;
    std::thread worker;
    session.OnUi([&] {
        const int before = session.Backend().Wakes();
        worker = std::thread([&] {
            dialog.QueueStatusLine("a");
            dialog.QueueStatusLine("b");
            dialog.SetTransferProgress(1, 2, 0, 0);
            dialog.QueueStatusLine("c");
            dialog.SetTransferProgress(2, 2, 0, 0);
            dialog.QueueStatusLine("d");
        });
        // Busy until the worker waits in its first send, behind its lines' posted hand-over.
        EXPECT_TRUE(WaitForWakes(session, before + 2));
    });
    worker.join();
    session.HandlePosted();
    const std::vector<std::pair<std::string, int>> expected = {{"a", 0}, {"b", 0}, {"c", 5000}, {"d", 10000}};
    session.OnUi([&] { EXPECT_EQ(heard, expected); });
}

// A console run's window is never shown: its lines go straight to the console from the
// thread that says them, and nothing of the run is handed over to the window, whose
// list and bars stay as they were. (The summary is on standard output already.)
TEST(MainDialog, ConsoleRunHandsNothingOver)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    std::vector<std::pair<std::string, std::thread::id>> sunk; // written by the worker only
    dialog.UseConsole([&](const std::string& line) { sunk.emplace_back(line, std::this_thread::get_id()); });
    const int before = session.Backend().Wakes();
    std::thread worker([&] {
        dialog.QueueStatusLine("queued \x1b[31m");
        dialog.AddStatusLine("added");
        RunProgress standing;
        standing.filesDone = 1;
        standing.filesTotal = 2;
        dialog.SetTransferProgress(1, 2, standing.filesDone, standing.filesTotal);
        dialog.ShowRunProgress(standing, 1);
        dialog.ShowRunComplete("2 files updated");
        dialog.ShowManifestFailed();
    });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(session.Backend().Wakes(), before);
    const std::vector<std::pair<std::string, std::thread::id>> expected = {{"queued \\x1B[31m", workerId},
                                                                           {"added", workerId}};
    EXPECT_EQ(sunk, expected);
    EXPECT_TRUE(session.Lines().empty());
    EXPECT_EQ(session.Pos(dialog.m_transferProgress), 0);
    EXPECT_EQ(session.Pos(dialog.m_filesProgress), 0);
    EXPECT_EQ(session.Caption(), "Quorv Updater");
}
