// What the list box, progress bar and picture controls do with their messages, as
// the system's own controls do. User-interface thread only.
#pragma once

#include "WindowState.h"

constexpr int kListItemHeight = 16;

// Carries out one message; changed says whether the control now looks different.
LRESULT ControlProc(WindowState& control, UINT message, WPARAM wParam, LPARAM lParam, bool& changed);
int ListVisibleRows(const WindowState& list);
