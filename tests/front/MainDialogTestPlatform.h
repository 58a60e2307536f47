// The main dialog's test, what differs by system: one file each
// (MainDialogTestStandIn.cpp, MainDialogTestWin32.cpp), picked by the build.
#pragma once

#include <utility>

#include "Framework.h"

// Width and height of a picture.
std::pair<int, int> SizeOf(HBITMAP bitmap);
// A size in the template's dialog units, in pixels.
std::pair<int, int> InPixels(CWnd& dialog, int cx, int cy);
