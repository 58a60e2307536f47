// The status list's sideways extent, which the Windows list box keeps only as the
// program sets it (the FLTK list measures its lines itself, so this runs on Windows
// alone, where it can fail).
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "DialogSession.h"

// The longest line the program writes can be read to its end: the list scrolls
// sideways as far as that line reaches.
TEST(MainDialog, LongestLineCanBeScrolledToOnWindows)
{
    DialogSession session;
    CWinUpdaterDlg& dialog = session.Dialog();
    // Among the longest: a digest that does not match, with both digests in full.
    const std::string digest(64, 'a');
    const std::string longest = "quorv/maps/canyon.bsp failed its check: SHA-256 " + digest + " received, " + digest +
                                " expected.";
    dialog.AddStatusLine(longest.c_str());
    RECT client{};
    ::GetClientRect(dialog.m_statusList.m_hWnd, &client);
    const LRESULT extent = dialog.m_statusList.SendMessage(LB_GETHORIZONTALEXTENT);
    EXPECT_GT(extent, client.right - client.left);
    EXPECT_NE(GetWindowLongW(dialog.m_statusList.m_hWnd, GWL_STYLE) & WS_HSCROLL, 0);
    // A shorter line later does not narrow it.
    dialog.AddStatusLine("Checking local files...");
    EXPECT_EQ(dialog.m_statusList.SendMessage(LB_GETHORIZONTALEXTENT), extent);
}
