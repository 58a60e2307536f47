// What a back end does for the core: shows the open dialog (or nothing), its message
// boxes and folder choosers, waits for input, and gives the clock. Every call but Wake comes on the user-interface thread;
// a back end reads window state through WindowView and feeds input in through the
// core's ClickButton, PressEnter and PressEscape.
#pragma once

#include <cstdint>
#include <string>

#include "Clock.h"
#include "WinTypes.h"

struct MessageBoxRecord {
    std::string text, caption;
    UINT type;
};

// The button a key answers a message box with, as on Windows: Enter its default button
// (the first, or the second with MB_DEFBUTTON2), Escape No in a Yes/No box (where
// Windows would do nothing, the back ends answer No) and OK otherwise. Every back end
// answers keys through these. (Inline: the window module takes nothing more from the core.)
inline int EnterAnswer(UINT type)
{
    if ((type & MB_TYPEMASK) != MB_YESNO)
        return IDOK;
    return (type & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
}
inline int EscapeAnswer(UINT type)
{
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

class Backend {
public:
    virtual ~Backend() = default;
    virtual void Open(HWND dialog) = 0;
    virtual void Close() = 0;
    virtual void ControlChanged(HWND control) = 0;
    // Waits for input or Wake, at most maxMs of the back end's clock (negative: no limit).
    virtual void Wait(int64_t maxMs) = 0;
    virtual void Wake() = 0; // any thread
    // Returns the button pressed: IDOK, or IDYES or IDNO for MB_YESNO.
    virtual int ShowMessageBox(const MessageBoxRecord& box) = 0;
    // Shows a folder chooser opened at startFolder (empty: the back end's choice); true
    // with the absolute folder chosen, false when cancelled or none can be shown.
    virtual bool ChooseFolder(const std::string& title, const std::string& startFolder, std::string& folder) = 0;
    virtual const Clock& GetClock() const = 0;
};
