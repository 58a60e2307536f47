// Runs the main dialog on a user-interface thread of its own; the test thread reads
// and presses through it. On Linux that is the headless back end with a clock the
// test advances; on Windows it is the system's own dialog, driven by its messages.
// Every wait is bounded: a dialog that does not open, answer or close ends the test
// process with a line saying so.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "HeadlessBackend.h"
#endif
#include "WinUpdaterDlg.h"

class DialogSession {
public:
    using LineListener = std::function<void(const std::string& line)>;
    // The listener, if any, hears each status line inside the list box's handling of
    // it, on the user-interface thread. askForGameFolder: the dialog asks for the game
    // folder as in the window mode.
    explicit DialogSession(LineListener onLineAdded = {}, bool askForGameFolder = false);
    ~DialogSession(); // presses Escape if the dialog is still open

    CWinUpdaterDlg& Dialog() { return *m_dialog; }
#ifndef _WIN32
    HeadlessBackend& Backend() { return *m_backend; }
    void Advance(int64_t ms);
#endif
    // Runs work on the user-interface thread and waits for it.
    void OnUi(const std::function<void()>& work);
    // Waits until the dialog has handled every message posted to it before this call
    // (such as the question it posts itself as it opens).
    void HandlePosted();
    // As the user does it: a click on an enabled button, a key in the dialog.
    void Click(int id);
    void PressEnter();
    void PressEscape();
    // Gives a control the keyboard focus, as Tab does. (The headless core has no focus:
    // its keys go to the dialog.)
    void FocusOn(int id);
    // Clicks the button and answers the message box it opens with the button answer
    // (IDYES, IDNO), or with a key pressed in the box (kEnter, kEscape); gives the box's
    // text, empty when no box opened.
    static constexpr int kEnter = -1, kEscape = -2;
    std::string ClickAnswering(int id, int answer);
    // The dialog's caption.
    std::string Caption();
    // What the controls show, read through their messages.
    std::vector<std::string> Lines();
    int Pos(CWnd& bar);
    bool UpdateEnabled();
    // How many lines the status list shows whole.
    int VisibleRows();
    // How many messages have changed the control: compare two readings.
    int Changes(CWnd& control);
    // Waits until the run's worker has returned (at most timeoutSeconds).
    bool WaitForRunEnd(int timeoutSeconds = 60);
    // Waits for DoModal to return and gives its result.
    int Result();
    bool Open();

private:
    CWinUpdaterDlg* m_dialog = nullptr;
#ifndef _WIN32
    HeadlessBackend* m_backend = nullptr;
#else
    HWND m_runner = nullptr; // a message-only window of the user-interface thread
    HWND m_window = nullptr; // the dialog's
    std::map<HWND, int> m_changes;
    LineListener m_onLineAdded;
    friend struct DialogSessionWin32;
#endif
    std::thread m_ui;
    std::promise<int> m_result;
    std::future<int> m_resultFuture;
    bool m_joined = false;
};
