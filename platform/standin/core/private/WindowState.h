// One window's state, owned by the core's registry. Only the core's own files see
// this layout: the framework changes it through messages, back ends read it through
// WindowView. Touched on the user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "Resources.h"
#include "WinTypes.h"

class MessageTarget;

struct WindowState {
    int id = 0;
    bool isDialog = false;
    ControlKind kind = ControlKind::Static;
    std::string text;
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0; // pixels
    bool enabled = true;
    MessageTarget* target = nullptr; // the dialog's object, for its message map
    // list box
    std::vector<std::string> lines;
    int caret = -1;
    int top = 0;
    // progress bar
    int low = 0, high = 100, pos = 0;
    WPARAM barState = PBST_NORMAL;
    // picture
    HBITMAP image = nullptr;
    // dialog
    HICON bigIcon = nullptr, smallIcon = nullptr;
    std::vector<HWND> children; // creation (tab) order
};
