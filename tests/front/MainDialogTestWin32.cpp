// The main dialog's test on Windows: sizes as the system gives them.
#include <utility>

#include "MainDialogTestPlatform.h"

std::pair<int, int> SizeOf(HBITMAP bitmap)
{
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
}

// They follow the dialog's font.
std::pair<int, int> InPixels(CWnd& dialog, int cx, int cy)
{
    RECT rect{0, 0, cx, cy};
    MapDialogRect(dialog.m_hWnd, &rect);
    return {rect.right, rect.bottom};
}
