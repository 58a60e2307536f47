#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "Environment.h"
#include "MainDialogTestPlatform.h"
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
    EXPECT_TRUE(session.UpdateEnabled());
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

TEST(MainDialog, VersionBlockValues)
{
    EXPECT_EQ(VersionValue("ProductName"), "Quorv Updater");
    EXPECT_EQ(VersionValue("FileVersion"), "1.0.0.3");
    EXPECT_EQ(VersionValue("FileDescription"), "Automatic updater & file checker");
    EXPECT_EQ(VersionValue("OriginalFilename"), "QuorvUpdater.exe");
}
