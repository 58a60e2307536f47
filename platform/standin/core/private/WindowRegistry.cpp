/*
 * Builds the open dialog's windows from a DialogTemplate, converting dialog units to pixels. It
 * owns every WindowState in m_windows and tracks live handles in m_live. DestroyAll empties both,
 * so kept handles fail IsLive.
 */
#include "WindowRegistry.h"

#include "ControlProc.h"

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    // Rounds half away from zero: 10 units in X give (60 + 2) / 4 = 15, 10 in Y give (130 + 4) / 8
    // = 16, and -3 in X give -5.
    return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

// A window laid out from its template rectangle in dialog units.
std::unique_ptr<WindowState> NewWindow(int id, const char* text, DWORD style, DWORD exStyle, int x, int y, int cx,
                                       int cy)
{
    auto window = std::make_unique<WindowState>();
    window->id = id;
    window->text = text;
    window->style = style;
    window->exStyle = exStyle;
    window->x = DialogUnitsToPixelsX(x);
    window->y = DialogUnitsToPixelsY(y);
    window->width = DialogUnitsToPixelsX(cx);
    window->height = DialogUnitsToPixelsY(cy);
    return window;
}

} // namespace

int DialogUnitsToPixelsX(int units)
{
    return MulDiv(units, kBaseUnitX, 4);
}

int DialogUnitsToPixelsY(int units)
{
    return MulDiv(units, kBaseUnitY, 8);
}

HWND WindowRegistry::Create(const DialogTemplate& d, MessageTarget& target)
{
    // The dialog is placed at 0,0 and sized from cx and cy.
    auto dialog = NewWindow(d.id, d.caption, d.style, d.exStyle, 0, 0, d.cx, d.cy);
    dialog->isDialog = true;
    dialog->target = &target;
    for (int i = 0; i < d.controlCount; ++i) {
        const ControlTemplate& t = d.controls[i];
        auto control = NewWindow(t.id, t.text, t.style, t.exStyle, t.x, t.y, t.cx, t.cy);
        control->kind = t.kind;
        if (t.imageId != 0) {
            control->image = LoadBitmapResource(t.imageId);
            // Called right after loading, so a bitmap picture takes the bitmap's size unless
            // SS_REALSIZECONTROL is set.
            FitPictureToImage(*control);
        }
        // The children list keeps template order, which serves as tab order.
        dialog->children.push_back(control.get());
        m_live.insert(control.get());
        m_windows.push_back(std::move(control));
    }
    m_dialog = dialog.get();
    m_live.insert(m_dialog);
    m_windows.push_back(std::move(dialog));
    return m_dialog;
}

void WindowRegistry::DestroyAll()
{
    m_live.clear();
    m_windows.clear();
    m_dialog = nullptr;
}

HWND WindowRegistry::Child(HWND dialog, int id) const
{
    if (!IsLive(dialog))
        return nullptr;
    // Returns the first child with a matching id; a dead dialog handle gives nullptr.
    for (HWND child : dialog->children) {
        if (child->id == id)
            return child;
    }
    return nullptr;
}
