#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "AppResources.h"
#endif
#include "DialogSession.h"
#include "Environment.h"
#include "Resources.h"

namespace {

HBITMAP BannerShown(DialogSession& session)
{
    return reinterpret_cast<HBITMAP>(session.Dialog().m_banner.SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
}

HICON Icon(CWnd& window, WPARAM which)
{
    return reinterpret_cast<HICON>(window.SendMessage(WM_GETICON, which));
}

std::string Caption(CWnd& window)
{
    char text[64] = {};
    window.SendMessage(WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Width and height of a picture.
std::pair<int, int> SizeOf(HBITMAP bitmap)
{
#ifdef _WIN32
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
#else
    return {bitmap->width, bitmap->height};
#endif
}

// A size in the template's dialog units in pixels: on Windows they follow the dialog's
// font, here they are fixed (the stand-in's rounding as the system's).
std::pair<int, int> InPixels(CWnd& dialog, int cx, int cy)
{
#ifdef _WIN32
    RECT rect{0, 0, cx, cy};
    MapDialogRect(dialog.m_hWnd, &rect);
    return {rect.right, rect.bottom};
#else
    (void)dialog;
    return {(cx * 6 + 2) / 4, (cy * 13 + 4) / 8};
#endif
}

std::pair<int, int> ClientSize(CWnd& window)
{
    CRect rect;
    window.GetClientRect(&rect);
    return {rect.Width(), rect.Height()};
}

} // namespace

TEST(MainDialog, InitDialogPreparesControlsBannersAndTimer)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    EXPECT_EQ(g_pMainDialog, &dialog);
    for (CProgressCtrl* bar : {&dialog.m_transferProgress, &dialog.m_filesProgress}) {
        EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, TRUE), 0);
        EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE), 10000);
        EXPECT_EQ(session.Pos(*bar), 0);
    }
    EXPECT_NE(Icon(dialog, ICON_BIG), nullptr);
    EXPECT_EQ(Icon(dialog, ICON_BIG), Icon(dialog, ICON_SMALL));
    EXPECT_EQ(Caption(dialog), "Quorv Updater");
    EXPECT_EQ(ClientSize(dialog), InPixels(dialog, 315, 199));
    // The banner keeps its place in the layout whatever the font, and its bitmap is
    // drawn to fit it (not a 450 x 100 picture in a wider frame).
    EXPECT_EQ(ClientSize(dialog.m_banner), InPixels(dialog, 300, 62));
    ASSERT_EQ(dialog.m_banners.size(), 10u);
    for (CBitmap* bitmap : dialog.m_banners) {
        ASSERT_NE(bitmap->GetSafeHandle(), nullptr);
        EXPECT_EQ(SizeOf(*bitmap), (std::pair<int, int>{450, 100}));
    }
    const HBITMAP shown = BannerShown(session); // the template's
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(SizeOf(shown), (std::pair<int, int>{450, 100}));
#ifndef _WIN32
    // The core hands out one handle per picture, so they can be compared.
    UINT id = 129;
    for (CBitmap* bitmap : dialog.m_banners)
        EXPECT_EQ(bitmap->GetSafeHandle(), LoadBitmapResource(static_cast<int>(id++)));
    EXPECT_EQ(shown, LoadBitmapResource(129));
#endif
    EXPECT_TRUE(session.UpdateEnabled());
#ifndef _WIN32
    EXPECT_EQ(session.Backend().MessageBoxesBeforeOpen(), 0);
#endif
}

TEST(MainDialog, StatusLinesKeepOrderAndScrollToNewest)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    const int rows = session.VisibleRows();
    ASSERT_GT(rows, 1);
    for (int i = 0; i < 20; ++i)
        dialog.AddStatusLine(CString(("line " + std::to_string(i)).c_str()));
    const auto lines = session.Lines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 19");
    EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETTOPINDEX), 20 - rows);
    dialog.m_statusList.SendMessage(LB_SETTOPINDEX, 0); // the user scrolls up
    const char* const newest = "Téléchargement de «cartes» ✓"; // UTF-8 in and out, wide at the system
    dialog.AddStatusLine(newest);
    EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETTOPINDEX), 21 - rows);
    EXPECT_EQ(session.Lines().back(), newest);
}

TEST(MainDialog, ExitAndEscapeCloseTheDialog)
{
    {
        DialogSession session;
        session.Click(IDCANCEL);
        EXPECT_EQ(session.Result(), IDCANCEL);
    }
    {
        DialogSession session;
        session.PressEscape();
        EXPECT_EQ(session.Result(), IDCANCEL);
    }
}

// Enter presses the default button, Update, only while it is enabled.
TEST(MainDialog, EnterPressesUpdateOnlyWhileEnabled)
{
    ClearEnvironment("QUORV_MANIFEST_URL"); // a run then ends at once with one line
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        DialogSession session;
        // Disabled with the focus on it, on the user-interface thread, as a run does.
        session.FocusOn(IDC_UPDATE);
        session.OnUi([&] { session.Dialog().m_updateButton.EnableWindow(enabled ? TRUE : FALSE); });
        session.PressEnter();
        ASSERT_TRUE(session.WaitForRunEnd());
        EXPECT_EQ(session.Lines().size(), enabled ? 1u : 0u);
        EXPECT_TRUE(session.Open());
    }
}

// A message sent from another thread is carried out on the user-interface thread,
// and its effect is there before the sender goes on.
TEST(MainDialog, CrossThreadSendRunsOnUiThreadAndWaits)
{
    // The back end hears each new line inside the list box's handling of the message.
    std::mutex mutex;
    std::vector<std::thread::id> handledOn;
    DialogSession session([&](const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        handledOn.push_back(std::this_thread::get_id());
    });
    std::thread::id uiThread;
    session.OnUi([&] { uiThread = std::this_thread::get_id(); });
    CWinUpdaterDlg& dialog = session.Dialog();
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            dialog.AddStatusLine("from worker");
            EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETCOUNT), i + 1);
        }
    });
    const std::thread::id workerThread = worker.get_id();
    worker.join();
    EXPECT_EQ(session.Lines().size(), 200u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(handledOn.size(), 200u);
        for (const std::thread::id& id : handledOn) {
            EXPECT_EQ(id, uiThread);
            EXPECT_NE(id, workerThread);
        }
    }
    HWND list = dialog.m_statusList.m_hWnd;
    session.Click(IDCANCEL);
    session.Result();
    // After the dialog has gone, a late call returns without touching anything.
    std::thread late([list] { EXPECT_EQ(::SendMessage(list, LB_GETCOUNT, 0, 0), 0); });
    late.join();
}

#ifndef _WIN32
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
#endif

// The worker's lines wait for the list together: however many it says while the
// user-interface thread is busy, they cost one hand-over, and come in order.
TEST(MainDialog, QueuedLinesAreHandedOverTogether)
{
#ifdef _WIN32
    GTEST_SKIP() << "counts the stand-in's hand-overs";
#else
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
#endif
}

// A line the worker queued is in the list before its next message takes effect, even
// when that message reaches the user-interface thread before the lines' own hand-over:
// each line comes with the transfer bar where the worker had left it.
TEST(MainDialog, QueuedLinesComeBeforeTheWorkersNextMessage)
{
#ifdef _WIN32
    GTEST_SKIP() << "holds the stand-in's user-interface thread while the worker sends";
#else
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
#endif
}

// A console run's window is never shown: its lines go straight to the console from the
// thread that says them, and nothing of the run is handed over to the window, whose
// list and bars stay as they were. (The summary is on standard output already.)
TEST(MainDialog, ConsoleRunHandsNothingOver)
{
#ifdef _WIN32
    GTEST_SKIP() << "counts the stand-in's hand-overs";
#else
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
#endif
}

TEST(MainDialog, VersionBlockValues)
{
    EXPECT_EQ(VersionValue("ProductName"), "Quorv Updater");
    EXPECT_EQ(VersionValue("FileVersion"), "1.0.0.3");
    EXPECT_EQ(VersionValue("FileDescription"), "Automatic updater & file checker");
    EXPECT_EQ(VersionValue("OriginalFilename"), "QuorvUpdater.exe");
#ifndef _WIN32
    const auto& version = AppResources().fileVersion;
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[3], 3);
#endif
}
