#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppResources.h"
#include "DialogSession.h"
#include "WindowCore.h"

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

int Width(CWnd& window)
{
    CRect rect;
    window.GetClientRect(&rect);
    return rect.Width();
}

// Hides a resource for one scope, and shows it again however the scope ends.
class HiddenResource {
public:
    explicit HiddenResource(int id) : m_id(id) { HideResourceForTesting(m_id, true); }
    ~HiddenResource() { HideResourceForTesting(m_id, false); }

private:
    int m_id;
};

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
    CRect rect;
    dialog.GetClientRect(&rect);
    EXPECT_EQ(rect.Width(), 473); // 315 x 199 dialog units
    EXPECT_EQ(rect.Height(), 323);
    EXPECT_EQ(Width(dialog.m_banner), 450);
    ASSERT_EQ(dialog.m_banners.size(), 10u);
    UINT id = 129;
    for (CBitmap* bitmap : dialog.m_banners)
        EXPECT_EQ(bitmap->GetSafeHandle(), LoadBitmapResource(static_cast<int>(id++)));
    const HBITMAP first = LoadBitmapResource(129);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 450);
    EXPECT_EQ(first->height, 100);
    EXPECT_EQ(BannerShown(session), first); // from the template
    EXPECT_TRUE(session.UpdateEnabled());
    EXPECT_EQ(session.Backend().MessageBoxesBeforeOpen(), 0);
}

// The first picture stays 14 s (the template's, then the first tick shows it again),
// then every 7 s, a cycle of 70 s.
TEST(MainDialog, BannerRotatesEverySevenSeconds)
{
    DialogSession session;
    session.Advance(6999);
    EXPECT_EQ(BannerShown(session), LoadBitmapResource(129));
    for (int tick = 1; tick <= 22; ++tick) {
        session.Advance(tick == 1 ? 1 : 7000);
        EXPECT_EQ(BannerShown(session), LoadBitmapResource(129 + (tick - 1) % 10)) << "tick " << tick;
    }
    // One long step delivers every tick on the way.
    session.Advance(70000);
    EXPECT_EQ(BannerShown(session), LoadBitmapResource(129 + 21 % 10));
}

TEST(MainDialog, MissingBitmapShowsOneBoxAndAnEmptySlot)
{
    const HiddenResource hidden(131);
    const size_t boxesBefore = WindowCore::Instance().MessageBoxes().size();
    {
        DialogSession session;
        EXPECT_EQ(session.Backend().MessageBoxesBeforeOpen(), 1);
        const auto boxes = WindowCore::Instance().MessageBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, "Error Loading Bitmap");
        EXPECT_EQ(boxes.back().caption, "Error");
        EXPECT_EQ(boxes.back().type, MB_OK);
        EXPECT_EQ(session.Dialog().m_banners.size(), 10u);
        session.Advance(7000 * 3);
        EXPECT_EQ(BannerShown(session), nullptr);
        session.Advance(7000);
        EXPECT_EQ(BannerShown(session), LoadBitmapResource(132));
    }
}

TEST(MainDialog, StatusLinesKeepOrderAndScrollToNewest)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    const int rows = WindowCore::Instance().ListVisibleRows(dialog.m_statusList.m_hWnd);
    ASSERT_GT(rows, 1);
    for (int i = 0; i < 20; ++i)
        dialog.AddStatusLine(CString(("line " + std::to_string(i)).c_str()));
    const auto lines = session.Lines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 19");
    EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETTOPINDEX), 20 - rows);
    dialog.m_statusList.SendMessage(LB_SETTOPINDEX, 0); // the user scrolls up
    dialog.AddStatusLine("newest");
    EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETTOPINDEX), 21 - rows);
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
        session.OnUi([] { WindowCore::Instance().PressEscape(); });
        EXPECT_EQ(session.Result(), IDCANCEL);
    }
}

// Enter presses the default button, Update, only while it is enabled.
TEST(MainDialog, EnterPressesUpdateOnlyWhileEnabled)
{
    unsetenv("QUORV_MANIFEST_URL"); // a run then ends at once with one line
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        DialogSession session;
        session.Dialog().m_updateButton.EnableWindow(enabled ? TRUE : FALSE);
        session.OnUi([] { WindowCore::Instance().PressEnter(0); });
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
    const auto& version = AppResources().fileVersion;
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[3], 3);
}
