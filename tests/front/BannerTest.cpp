// The banner's rotation and a missing picture, with the headless back end's manual
// clock and its record of message boxes.
#include <gtest/gtest.h>

#include "DialogSession.h"
#include "WindowCore.h"

namespace {

HBITMAP BannerShown(DialogSession& session)
{
    return reinterpret_cast<HBITMAP>(session.Dialog().m_banner.SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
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
    // One long step delivers every tick on the way: 33 more, not a whole cycle, so a
    // step that delivered fewer would show another picture.
    session.Advance(7000 * 33);
    EXPECT_EQ(BannerShown(session), LoadBitmapResource(129 + (22 + 33 - 1) % 10));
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
