/*
 * Forwards each accessor straight to the WindowState behind the handle, with no liveness check.
 */
#include "WindowView.h"

#include <algorithm>

#include "ControlProc.h"
#include "WindowState.h"

int WindowView::Id() const { return m_window->id; }
ControlKind WindowView::Kind() const { return m_window->kind; }
const std::string& WindowView::Text() const { return m_window->text; }
DWORD WindowView::Style() const { return m_window->style; }
int WindowView::X() const { return m_window->x; }
int WindowView::Y() const { return m_window->y; }
int WindowView::Width() const { return m_window->width; }
int WindowView::Height() const { return m_window->height; }
bool WindowView::Enabled() const { return m_window->enabled; }
bool WindowView::IsDefaultButton() const
{
    // Only a Button-kind window with the BS_DEFPUSHBUTTON bit counts.
    return m_window->kind == ControlKind::Button && (m_window->style & BS_DEFPUSHBUTTON) != 0;
}
const std::vector<HWND>& WindowView::Children() const { return m_window->children; }
HICON WindowView::BigIcon() const { return m_window->bigIcon; }
const std::vector<std::string>& WindowView::Lines() const { return m_window->lines; }
int WindowView::LastVisibleLine() const
{
    const int count = static_cast<int>(m_window->lines.size());
    // With 10 lines, top 8 and height 48 (3 rows), this gives min(10, 11) - 1 = 9. An empty list
    // gives -1.
    return std::min(count, m_window->top + ListVisibleRows(*m_window)) - 1;
}
int WindowView::Low() const { return m_window->low; }
int WindowView::High() const { return m_window->high; }
int WindowView::Pos() const { return m_window->pos; }
bool WindowView::Failed() const { return m_window->barState == PBST_ERROR; }
HBITMAP WindowView::Image() const { return m_window->image; }
