// What the list box, progress bar and picture controls do with their messages, as
// the system's own controls do. User-interface thread only.
#pragma once

#include "WindowState.h"

constexpr int kListItemHeight = 16;

// Carries out one message; changed says whether the control now looks different.
LRESULT ControlProc(WindowState& control, UINT message, WPARAM wParam, LPARAM lParam, bool& changed);
int ListVisibleRows(const WindowState& list);
// A bitmap picture takes its bitmap's size, as the system's does, unless its style
// has SS_REALSIZECONTROL: then it keeps its own and the bitmap is drawn to fit it.
void FitPictureToImage(WindowState& picture);
