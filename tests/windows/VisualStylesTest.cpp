// The application manifest at work under the system: the dialog's controls are those of
// the common controls 6 (visual styles), and the banner's bitmap fills its control.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "DialogSession.h"

namespace {

// The pixels of a drawing of width x height, top row first, 0x00RRGGBB each.
struct Picture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Draw(int width, int height, const std::function<void(HDC)>& paint)
{
    Picture picture{width, height, std::vector<DWORD>(static_cast<size_t>(width) * height)};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    paint(dc);
    GdiFlush();
    memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(DWORD));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return picture;
}

int Distance(DWORD a, DWORD b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

} // namespace

// The common controls 6 are a side-by-side assembly: the copy loaded is the assembly's,
// not the system folder's older one. (wine's comctl32 answers DllGetVersion with 5.81
// from either copy, so its file is what tells them apart.)
TEST(VisualStyles, DialogUsesCommonControlsSix)
{
    DialogSession session;
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t file[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(controls, file, MAX_PATH), 0u);
    std::wstring loaded(file);
    std::transform(loaded.begin(), loaded.end(), loaded.begin(), ::towlower);
    EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << std::string(loaded.begin(), loaded.end());
    EXPECT_NE(loaded.find(L"_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << std::string(loaded.begin(), loaded.end());
}

// The banner's right edge shows the bitmap's right edge, not the dialog behind a
// picture narrower than its control.
TEST(VisualStyles, BannerBitmapFillsItsControl)
{
    DialogSession session;
    Picture shown, bitmap;
    session.OnUi([&] {
        CStatic& banner = session.Dialog().m_banner;
        RECT client{};
        ::GetClientRect(banner.m_hWnd, &client);
        shown = Draw(client.right, client.bottom, [&](HDC dc) {
            ::SendMessageW(banner.m_hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        });
        auto image = reinterpret_cast<HBITMAP>(::SendMessageW(banner.m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP size{};
        GetObjectW(image, sizeof size, &size);
        bitmap = Draw(size.bmWidth, size.bmHeight, [&](HDC dc) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, image);
            BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        });
    });
    ASSERT_GT(shown.width, 0);
    ASSERT_GT(bitmap.width, 0);
    if (shown.width == bitmap.width && shown.height == bitmap.height)
        GTEST_SKIP() << "the control is the bitmap's size with this font: nothing to stretch";
    // Stretched pictures blend neighbours: a small tolerance, far below the distance
    // from the blue banner to the grey dialog.
    constexpr int kTolerance = 32;
    for (int y = 0; y < shown.height; y += 8) {
        const int row = std::min(bitmap.height - 1, y * bitmap.height / shown.height);
        EXPECT_LE(Distance(shown.At(shown.width - 1, y), bitmap.At(bitmap.width - 1, row)), kTolerance)
            << "row " << y << " of " << shown.height;
    }
}
