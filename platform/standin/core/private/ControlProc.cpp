/*
 * Emulates list box, progress bar and bitmap picture messages on a WindowState. ControlProc works
 * in two switches. The first answers queries and returns with changed left false. The second
 * applies setters, and each one that reaches the end sets changed so the caller tells the back
 * end. Unknown messages, and setters that return early (a bad caret index, a non-bitmap image),
 * leave changed false.
 */
#include "ControlProc.h"

#include <algorithm>
#include <cstring>

int ListVisibleRows(const WindowState& list)
{
    // Whole rows only, at least one: height 40 gives 2, and height 10 gives 1.
    return std::max(1, list.height / kListItemHeight);
}

void FitPictureToImage(WindowState& picture)
{
    if (picture.kind != ControlKind::Static || (picture.style & SS_TYPEMASK) != SS_BITMAP
        || (picture.style & SS_REALSIZECONTROL) != 0 || picture.image == nullptr)
        return;
    picture.width = picture.image->width;
    picture.height = picture.image->height;
}

LRESULT ControlProc(WindowState& control, UINT message, WPARAM wParam, LPARAM lParam, bool& changed)
{
    changed = false;
    const int lineCount = static_cast<int>(control.lines.size());
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LB_GETCOUNT:
        return lineCount;
    case LB_GETTOPINDEX:
        return control.top;
    case LB_GETTEXTLEN:
        // Out-of-range indexes, negative ones included, give LB_ERR.
        return index >= 0 && index < lineCount ? static_cast<LRESULT>(control.lines[index].size()) : LB_ERR;
    case LB_GETTEXT: {
        // As the system's: the caller's buffer holds LB_GETTEXTLEN bytes and a NUL.
        if (index < 0 || index >= lineCount || lParam == 0)
            return LB_ERR;
        const std::string& line = control.lines[index];
        std::memcpy(reinterpret_cast<char*>(lParam), line.c_str(), line.size() + 1);
        return static_cast<LRESULT>(line.size());
    }
    case PBM_GETPOS:
        return control.pos;
    case PBM_GETRANGE:
        // Nonzero wParam asks for the low end, zero for the high end.
        return wParam ? control.low : control.high;
    case PBM_GETSTATE:
        return static_cast<LRESULT>(control.barState);
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(control.image);
    default:
        break;
    }

    LRESULT result = 0;
    switch (message) {
    case LB_ADDSTRING:
        control.lines.emplace_back(reinterpret_cast<const char*>(lParam));
        // The new line's index is the old count.
        result = lineCount;
        break;
    case LB_SETTOPINDEX:
        // As far as asked, or until the last line is at the bottom.
        control.top = std::max(0, std::min(index, lineCount - ListVisibleRows(control)));
        break;
    case LB_SETCARETINDEX: {
        // A list without selection has no caret, on the system too.
        if (index < 0 || index >= lineCount || (control.style & LBS_NOSEL) != 0)
            return LB_ERR;
        control.caret = index;
        const int rows = ListVisibleRows(control);
        // Scrolled so that the caret line is at least partly visible.
        if (index < control.top)
            control.top = index;
        else if (index >= control.top + rows)
            control.top = index - rows + 1;
        break;
    }
    case PBM_SETRANGE:
        // Returns the old range packed low/high, then takes the new one from lParam's words.
        result = MAKELPARAM(static_cast<WORD>(control.low), static_cast<WORD>(control.high));
        control.low = LOWORD(static_cast<uintptr_t>(lParam));
        control.high = HIWORD(static_cast<uintptr_t>(lParam));
        // The position is pulled inside the new range: pos 150 with range 0 to 100 becomes 100.
        control.pos = std::max(control.low, std::min(control.pos, control.high));
        break;
    case PBM_SETPOS:
        result = control.pos;
        // Returns the old position; the new one comes from wParam, clamped to the range.
        control.pos = std::max(control.low, std::min(index, control.high));
        break;
    case PBM_SETSTATE:
        result = static_cast<LRESULT>(control.barState);
        control.barState = wParam;
        break;
    case STM_SETIMAGE:
        // Other image kinds are refused and leave the control as it was.
        if (wParam != IMAGE_BITMAP)
            return 0;
        result = reinterpret_cast<LRESULT>(control.image);
        control.image = reinterpret_cast<HBITMAP>(lParam);
        FitPictureToImage(control);
        break;
    default:
        return 0;
    }
    changed = true;
    return result;
}
