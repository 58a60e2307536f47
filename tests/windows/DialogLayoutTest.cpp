// The dialog as the system lays it out from its template with this machine's dialog
// font: the window's size in pixels follows that font, which differs between machines
// (wine's own Tahoma or whatever fontconfig offers in its place), so the test checks what
// the layout means instead of a size: every control lies inside the window, no two
// overlap, and the banner spans the status list.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "resource.h"

namespace {

struct Placed {
    int id;
    RECT rect; // in the dialog's client coordinates
};

std::string Describe(const Placed& control)
{
    return "control " + std::to_string(control.id) + " at (" + std::to_string(control.rect.left) + "," +
           std::to_string(control.rect.top) + ")-(" + std::to_string(control.rect.right) + "," +
           std::to_string(control.rect.bottom) + ")";
}

} // namespace

TEST(MainDialog, ControlsFitTheWindowAndTheBannerSpansTheList)
{
    DialogSession session;
    std::vector<Placed> controls;
    RECT client{};
    RECT oneUnit{0, 0, 1, 1}; // a dialog unit each way, in pixels
    session.OnUi([&] {
        const HWND dialog = session.Dialog().m_hWnd;
        ::GetClientRect(dialog, &client);
        ::MapDialogRect(dialog, &oneUnit);
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if ((::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0)
                continue;
            Placed placed{::GetDlgCtrlID(child), {}};
            ::GetWindowRect(child, &placed.rect);
            ::MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&placed.rect), 2);
            controls.push_back(placed);
        }
    });
    // The banner, the list, two progress bars and three buttons.
    ASSERT_GE(controls.size(), 7u);
    const Placed* banner = nullptr;
    const Placed* list = nullptr;
    for (const Placed& control : controls) {
        SCOPED_TRACE(Describe(control));
        EXPECT_GE(control.rect.left, client.left);
        EXPECT_GE(control.rect.top, client.top);
        EXPECT_LE(control.rect.right, client.right);
        EXPECT_LE(control.rect.bottom, client.bottom);
        EXPECT_GT(control.rect.right, control.rect.left);
        EXPECT_GT(control.rect.bottom, control.rect.top);
        for (const Placed& other : controls) {
            RECT both{};
            if (&other != &control) {
                EXPECT_FALSE(::IntersectRect(&both, &control.rect, &other.rect)) << "overlaps " << Describe(other);
            }
        }
        if (control.id == IDC_BANNER)
            banner = &control;
        if (control.id == IDC_STATUS_LIST)
            list = &control;
    }
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(list, nullptr);
    // Side by side to within a dialog unit (the template's 300 and 301), whatever the font.
    EXPECT_NEAR(banner->rect.left, list->rect.left, oneUnit.right);
    EXPECT_NEAR(banner->rect.right, list->rect.right, oneUnit.right + 1);
    EXPECT_LE(banner->rect.bottom, list->rect.top);
}
