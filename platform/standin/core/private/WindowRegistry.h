// The windows of the open dialog: made from its template, looked up by handle or
// control id, and destroyed together when the dialog closes, so that a handle kept
// past that is recognised as dead. User-interface thread only.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "WindowState.h"

class WindowRegistry {
public:
    // Lays out the dialog and its controls (dialog units to pixels) and returns it.
    HWND Create(const DialogTemplate& dialogTemplate, MessageTarget& target);
    void DestroyAll();

    bool IsLive(HWND window) const { return window != nullptr && m_live.count(window) != 0; }
    HWND Dialog() const { return m_dialog; }
    HWND Child(HWND dialog, int id) const;

private:
    std::vector<std::unique_ptr<WindowState>> m_windows;
    std::set<HWND> m_live;
    HWND m_dialog = nullptr;
};

// Dialog units to pixels for the template's 8-point "MS Shell Dlg" (base units 6 x 13).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
