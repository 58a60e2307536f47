// A read-only look at one window of the open dialog, for the back ends that draw it.
// Valid on the user-interface thread while the window lives; changes arrive through
// Backend::ControlChanged.
#pragma once

#include <string>
#include <vector>

#include "Resources.h"
#include "WinTypes.h"

class WindowView {
public:
    explicit WindowView(HWND window) : m_window(window) {}

    int Id() const;
    ControlKind Kind() const;
    const std::string& Text() const;
    DWORD Style() const;
    int X() const;
    int Y() const;
    int Width() const;
    int Height() const;
    bool Enabled() const;
    bool IsDefaultButton() const;
    const std::vector<HWND>& Children() const; // creation (tab) order
    // Dialog
    HICON BigIcon() const;
    // List box: every line, and the last one its scroll position shows (-1 for none).
    const std::vector<std::string>& Lines() const;
    int LastVisibleLine() const;
    // Progress bar
    int Low() const;
    int High() const;
    int Pos() const;
    bool Failed() const; // PBST_ERROR: what it stands for did not succeed
    // Picture
    HBITMAP Image() const;

private:
    HWND m_window;
};
