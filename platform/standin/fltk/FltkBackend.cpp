#include "FltkBackend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include "FltkFolderChooser.h"
#include "FltkQuestion.h"
#include "ShownLine.h"
#include "WindowCore.h"
#include "WindowView.h"

namespace {

// 8-point "MS Shell Dlg" is about 11 pixels at 96 dots per inch.
constexpr int kFontSize = 11;
const Fl_Color kBarColour = fl_rgb_color(6, 176, 37);
const Fl_Color kFailedBarColour = fl_rgb_color(218, 38, 38);

void NoOp(void*) {}

// Each widget carries its window's handle.
HWND WindowOf(const Fl_Widget* widget)
{
    return static_cast<HWND>(widget->user_data());
}

Fl_Button* DefaultButton(Fl_Group& group)
{
    for (int i = 0; i < group.children(); ++i) {
        auto* button = dynamic_cast<Fl_Button*>(group.child(i));
        if (button != nullptr && WindowOf(button) != nullptr && WindowView(WindowOf(button)).IsDefaultButton())
            return button;
    }
    return nullptr;
}

} // namespace

// The dialog window: Enter presses the focused or the default button, Escape and the
// window manager's close request act as the Cancel command.
class QuorvWindow : public Fl_Double_Window {
public:
    QuorvWindow(int w, int h, const char* caption) : Fl_Double_Window(w, h, caption)
    {
        callback([](Fl_Widget*, void*) { WindowCore::Instance().PressEscape(); });
    }

    int handle(int event) override
    {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT)
            && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            int focused = 0;
            auto* button = dynamic_cast<Fl_Button*>(Fl::focus());
            if (button != nullptr && button != DefaultButton(*this) && WindowOf(button) != nullptr)
                focused = WindowView(WindowOf(button)).Id();
            WindowCore::Instance().PressEnter(focused);
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }
};

bool FltkBackend::OpenDisplay()
{
    // One connection, kept: closing a probe connection can make an X server with no
    // other client reset and refuse the next connection for a moment.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    fl_open_display(display);
    return true;
}

FltkBackend::FltkBackend()
{
    Fl::lock(); // enables Fl::awake from other threads
    Fl::visual(FL_DOUBLE | FL_INDEX);
    // Rounded, shaded buttons and bars: what players read as a current desktop program.
    Fl::scheme("gtk+");
    // A picture drawn to a size other than its bitmap's stays smooth.
    Fl_RGB_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
    fl_message_font(FL_HELVETICA, kFontSize + 1);
}

FltkBackend::~FltkBackend() = default;

Fl_Image* FltkBackend::ImageFor(HBITMAP bitmap, int width, int height)
{
    if (bitmap == nullptr || width <= 0 || height <= 0)
        return nullptr;
    auto& slot = m_images[{bitmap, width, height}];
    if (!slot) {
        // The core has sized the picture already (to its bitmap, or its own size for
        // SS_REALSIZECONTROL): the bitmap fills it.
        Fl_RGB_Image whole(bitmap->Rgb().data(), bitmap->width, bitmap->height, 3);
        slot.reset(whole.copy(width, height));
    }
    return slot.get();
}

void FltkBackend::Open(HWND dialogWindow)
{
    const WindowView dialog(dialogWindow);
    m_dialog = dialogWindow;
    m_window = std::make_unique<QuorvWindow>(dialog.Width(), dialog.Height(), nullptr);
    m_window->copy_label(dialog.Text().c_str()); // a copy: the dialog's text changes during a run
    m_window->labelsize(kFontSize);
    for (HWND control : dialog.Children()) {
        const WindowView view(control);
        Fl_Widget* widget = nullptr;
        switch (view.Kind()) {
        case ControlKind::Button: {
            auto* button = new Fl_Button(view.X(), view.Y(), view.Width(), view.Height(), view.Text().c_str());
            button->callback([](Fl_Widget* w, void*) { WindowCore::Instance().ClickButton(WindowView(WindowOf(w)).Id()); });
            if (view.IsDefaultButton())
                button->box(FL_ENGRAVED_BOX);
            widget = button;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new Fl_Browser(view.X(), view.Y(), view.Width(), view.Height());
            list->type(FL_NORMAL_BROWSER); // lines cannot be selected
            list->textsize(kFontSize);
            // Sideways as well where the list asks for it, so that a long line can be read.
            list->has_scrollbar((view.Style() & WS_HSCROLL) != 0 ? Fl_Browser_::BOTH_ALWAYS : Fl_Browser_::VERTICAL_ALWAYS);
            list->format_char(0); // status lines are shown as they are, '@' included
            widget = list;
            break;
        }
        case ControlKind::Progress: {
            auto* bar = new Fl_Progress(view.X(), view.Y(), view.Width(), view.Height());
            bar->selection_color(kBarColour);
            bar->box(FL_THIN_DOWN_BOX);
            widget = bar;
            break;
        }
        case ControlKind::Static:
            widget = new Fl_Box(view.X(), view.Y(), view.Width(), view.Height());
            break;
        }
        widget->labelsize(kFontSize);
        widget->user_data(control);
        m_widgets[control] = widget;
        ControlChanged(control);
    }
    m_window->end();
    if (dialog.BigIcon() != nullptr) {
        const IconData& icon = *dialog.BigIcon();
        m_icon = std::make_unique<Fl_RGB_Image>(icon.rgba.data(), icon.width, icon.height, 4);
        m_window->icon(m_icon.get());
    }
    m_window->show();
    if (Fl_Button* button = DefaultButton(*m_window))
        button->take_focus();
}

void FltkBackend::Close()
{
    if (m_window)
        m_window->hide();
    m_widgets.clear();
    m_window.reset();
    m_dialog = nullptr;
    Fl::flush();
}

void FltkBackend::ControlChanged(HWND control)
{
    if (control == m_dialog && m_window) {
        m_window->copy_label(WindowView(control).Text().c_str());
        return;
    }
    auto found = m_widgets.find(control);
    if (found == m_widgets.end())
        return;
    const WindowView view(control);
    Fl_Widget* widget = found->second;
    if (view.Enabled())
        widget->activate();
    else
        widget->deactivate();
    switch (view.Kind()) {
    case ControlKind::ListBox: {
        auto* list = static_cast<Fl_Browser*>(widget);
        const auto& lines = view.Lines();
        while (list->size() < static_cast<int>(lines.size()))
            list->add(ShownLine(lines[list->size()]).c_str());
        if (view.LastVisibleLine() >= 0)
            list->bottomline(view.LastVisibleLine() + 1);
        break;
    }
    case ControlKind::Progress: {
        auto* bar = static_cast<Fl_Progress*>(widget);
        bar->minimum(static_cast<float>(view.Low()));
        bar->maximum(static_cast<float>(view.High()));
        bar->value(static_cast<float>(view.Pos()));
        // As the system's bar in its error state: red, not the colour of progress.
        bar->selection_color(view.Failed() ? kFailedBarColour : kBarColour);
        bar->redraw();
        break;
    }
    case ControlKind::Static:
        if (widget->w() != view.Width() || widget->h() != view.Height()) {
            widget->resize(view.X(), view.Y(), view.Width(), view.Height());
            m_window->redraw(); // where a larger picture was
        }
        widget->image(ImageFor(view.Image(), view.Width(), view.Height()));
        widget->redraw();
        break;
    case ControlKind::Button:
        break;
    }
}

void FltkBackend::Wait(int64_t maxMs)
{
    Fl::wait(maxMs < 0 ? 1e20 : maxMs / 1000.0);
}

void FltkBackend::Wake()
{
    // A full ring (-1) means the loop has wake-ups pending already; nothing is lost,
    // because the work itself waits in the core's queue.
    (void)Fl::awake(NoOp, nullptr);
}

bool FltkBackend::ChooseFolder(const std::string& title, const std::string& startFolder, std::string& folder)
{
    return ChooseFolderWithFltk(title, startFolder, folder);
}

int FltkBackend::ShowMessageBox(const MessageBoxRecord& box)
{
    fl_message_title(box.caption.c_str());
    if ((box.type & MB_TYPEMASK) == MB_YESNO) // Escape and the window's close give No
        return AskWithFltk(box.caption, box.text, EnterAnswer(box.type) == IDNO) ? IDYES : IDNO;
    fl_choice("%s", "OK", nullptr, nullptr, box.text.c_str());
    return IDOK;
}
