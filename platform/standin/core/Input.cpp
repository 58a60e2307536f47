// Input as a user gives it: a button click, Enter and Escape, delivered to the dialog
// as the system's dialog manager would.
#include "WindowCore.h"

#include "WindowRegistry.h"

void WindowCore::ClickButton(int id)
{
    const HWND button = m_windows->Child(m_windows->Dialog(), id);
    if (button != nullptr && button->kind == ControlKind::Button && button->enabled)
        Dispatch(m_windows->Dialog(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

void WindowCore::PressEnter(int focusedButtonId)
{
    const HWND dialog = m_windows->Dialog();
    if (!m_windows->IsLive(dialog))
        return;
    if (focusedButtonId != 0) {
        ClickButton(focusedButtonId);
        return;
    }
    for (HWND child : dialog->children) {
        if (child->kind == ControlKind::Button && (child->style & BS_DEFPUSHBUTTON) != 0) {
            ClickButton(child->id);
            return;
        }
    }
}

void WindowCore::PressEscape()
{
    const HWND dialog = m_windows->Dialog();
    if (m_windows->IsLive(dialog))
        Dispatch(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}
