// The banner's rotation and a missing picture, with the headless back end's manual
// clock and its record of message boxes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "AppResources.h"
#include "DialogSession.h"
#include "Resources.h"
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

void Put32(std::vector<unsigned char>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A 2 x 2 bitmap of 8 bits a pixel with a palette of two colours; rows bottom-up, each
// padded to 4 bytes.
std::vector<unsigned char> TwoByTwoBitmap(unsigned char topLeft, unsigned char topRight)
{
    constexpr size_t kPixels = 14 + 40 + 2 * 4;
    std::vector<unsigned char> bmp(kPixels + 2 * 4, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, kPixels);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, 2);
    Put32(bmp, 22, 2);
    bmp[26] = 1;  // planes
    bmp[28] = 8;  // bits a pixel
    Put32(bmp, 46, 2); // colours
    const unsigned char palette[] = {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0};
    std::copy(std::begin(palette), std::end(palette), bmp.begin() + 54);
    bmp[kPixels] = 0;      // bottom row
    bmp[kPixels + 1] = 1;
    bmp[kPixels + 4] = topLeft;
    bmp[kPixels + 5] = topRight;
    return bmp;
}

} // namespace

// A bitmap is checked when it is loaded, so a damaged one is missing as before, but its
// pixels are only decoded when a back end asks for them.
TEST(Resources, BitmapIsCheckedWhenLoadedAndDecodedWhenDrawn)
{
    const std::vector<unsigned char> good = TwoByTwoBitmap(1, 0), bad = TwoByTwoBitmap(1, 2);
    const BinaryResource files[] = {{9001, ResourceType::Bitmap, good.data(), good.size()},
                                    {9002, ResourceType::Bitmap, bad.data(), bad.size()}};
    const ResourceTable table = {nullptr, files, 2, nullptr, 0, {0, 0, 0, 0}}; // kept by pointer
    UseResources(table);
    HBITMAP bitmap = LoadBitmapResource(9001);
    HBITMAP damaged = LoadBitmapResource(9002);
    UseResources(AppResources());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(damaged, nullptr) << "an index past the palette";
    EXPECT_EQ(bitmap->width, 2);
    EXPECT_EQ(bitmap->height, 2);
    const std::vector<unsigned char> topRowFirst = {0x40, 0x50, 0x60, 0x10, 0x20, 0x30,
                                                    0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    EXPECT_EQ(bitmap->Rgb(), topRowFirst);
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
