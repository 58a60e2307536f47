// What the core needs of the object behind a dialog window: somewhere to deliver the
// dialog's messages, and to be told which window it has. The framework's CWnd is one.
// Called on the user-interface thread only.
#pragma once

#include "WinTypes.h"

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is created before WM_INITDIALOG and destroyed when the modal loop ends.
    virtual void WindowCreated(HWND window) = 0;
    virtual void WindowDestroyed() = 0;
};
