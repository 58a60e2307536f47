// The back end with a real window, drawn with FLTK 1.3. Runs on the user-interface
// thread; other threads only ever call Wake, which uses Fl::awake.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "Backend.h"

class Fl_Widget;
class Fl_Image;
class Fl_RGB_Image;
class QuorvWindow;

class FltkBackend : public Backend {
public:
    // Connects to the display and hands the connection to FLTK; false when none can be
    // opened (then no window can be shown). Call once, before the back end is made.
    static bool OpenDisplay();

    FltkBackend();
    ~FltkBackend() override;

    void Open(HWND dialog) override;
    void Close() override;
    void ControlChanged(HWND control) override;
    void Wait(int64_t maxMs) override;
    void Wake() override;
    int ShowMessageBox(const MessageBoxRecord& box) override;
    bool ChooseFolder(const std::string& title, const std::string& startFolder, std::string& folder) override;
    const Clock& GetClock() const override { return m_clock; }

private:
    // The bitmap drawn to width x height pixels, made once and kept.
    Fl_Image* ImageFor(HBITMAP bitmap, int width, int height);

    std::unique_ptr<QuorvWindow> m_window;
    HWND m_dialog = nullptr; // the open dialog's, whose text is the window's title
    SteadyClock m_clock;
    std::map<HWND, Fl_Widget*> m_widgets;
    std::map<std::tuple<HBITMAP, int, int>, std::unique_ptr<Fl_Image>> m_images;
    std::unique_ptr<Fl_RGB_Image> m_icon;
};
