#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "Resources.h"

namespace {

HBITMAP BannerShown(DialogSession& session)
{
    HBITMAP image = nullptr;
    session.OnUi([&] { image = session.Dialog().m_banner.m_hWnd->image; });
    return image;
}

} // namespace

TEST(MainDialog, InitDialogPreparesControlsBannersAndTimer)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    EXPECT_EQ(g_pMainDialog, &dialog);
    session.OnUi([&] {
        for (WindowState* bar : {dialog.m_transferProgress.m_hWnd, dialog.m_filesProgress.m_hWnd}) {
            EXPECT_EQ(bar->low, 0);
            EXPECT_EQ(bar->high, 10000);
            EXPECT_EQ(bar->pos, 0);
        }
        EXPECT_NE(dialog.m_hWnd->bigIcon, nullptr);
        EXPECT_EQ(dialog.m_hWnd->bigIcon, dialog.m_hWnd->smallIcon);
        EXPECT_EQ(dialog.m_hWnd->text, "Quorv Updater");
        EXPECT_EQ(dialog.m_hWnd->width, 473); // 315 x 199 dialog units
        EXPECT_EQ(dialog.m_hWnd->height, 323);
        EXPECT_EQ(dialog.m_banner.m_hWnd->width, 450);
    });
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
    HideResourceForTesting(131, true);
    const size_t boxesBefore = WindowCore::Instance().MessageBoxes().size();
    {
        DialogSession session;
        EXPECT_EQ(session.Backend().MessageBoxesBeforeOpen(), 1);
        const auto& boxes = WindowCore::Instance().MessageBoxes();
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
    HideResourceForTesting(131, false);
}

TEST(MainDialog, StatusLinesKeepOrderAndScrollToNewest)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    int rows = 0;
    session.OnUi([&] { rows = WindowCore::Instance().ListVisibleRows(*dialog.m_statusList.m_hWnd); });
    ASSERT_GT(rows, 1);
    for (int i = 0; i < 20; ++i)
        dialog.AddStatusLine(CString(("line " + std::to_string(i)).c_str()));
    const auto lines = session.Lines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 19");
    EXPECT_EQ(dialog.m_statusList.GetTopIndex(), 20 - rows);
    dialog.m_statusList.SetTopIndex(0); // the user scrolls up
    dialog.AddStatusLine("newest");
    EXPECT_EQ(dialog.m_statusList.GetTopIndex(), 21 - rows);
}

TEST(MainDialog, ExitEscapeAndEnter)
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
    {
        // Enter presses Update only while it is enabled.
        DialogSession session;
        session.Dialog().m_updateButton.EnableWindow(FALSE);
        session.OnUi([] { WindowCore::Instance().PressEnter(0); });
        EXPECT_TRUE(session.Lines().empty());
        EXPECT_TRUE(session.Open());
    }
}

// A message sent from another thread is carried out on the user-interface thread,
// and its effect is there before the sender goes on.
TEST(MainDialog, CrossThreadSendRunsOnUiThreadAndWaits)
{
    DialogSession session;
    std::thread::id uiThread;
    session.OnUi([&] { uiThread = std::this_thread::get_id(); });
    CWinUpdaterDlg& dialog = session.Dialog();
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            dialog.AddStatusLine("from worker");
            EXPECT_EQ(dialog.m_statusList.GetCount(), i + 1);
        }
        EXPECT_NE(std::this_thread::get_id(), uiThread);
    });
    worker.join();
    EXPECT_EQ(session.Lines().size(), 200u);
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
    const auto& version = ProgramResources().fileVersion;
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[3], 3);
}
