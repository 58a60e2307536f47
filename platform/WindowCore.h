// The one core of the platform layer: every window's state, message dispatch on the
// user-interface thread, timers on a clock, and the modal loop. A back end (a real
// window, or none) shows the state and feeds input in. SendMessage from another thread
// is queued to the user-interface thread and the caller waits for its result; once the
// dialog has closed such a call returns 0 without touching anything.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Resources.h"
#include "WinTypes.h"

class CWnd;

struct WindowState {
    int id = 0;
    bool isDialog = false;
    ControlKind kind = ControlKind::Static;
    std::string text;
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0; // pixels
    bool enabled = true;
    CWnd* owner = nullptr; // the dialog's object, for its message map
    // list box
    std::vector<std::string> lines;
    int caret = -1;
    int top = 0;
    // progress bar
    int low = 0, high = 100, pos = 0;
    // picture
    HBITMAP image = nullptr;
    // dialog
    HICON bigIcon = nullptr, smallIcon = nullptr;
    std::vector<WindowState*> children; // creation (tab) order
};

struct MessageBoxRecord {
    std::string text, caption;
    UINT type;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual void Open(WindowState& dialog) = 0;
    virtual void Close() = 0;
    virtual void ControlChanged(WindowState& control) = 0;
    // Waits for input or Wake, at most maxMs (negative: no limit).
    virtual void Wait(int64_t maxMs) = 0;
    virtual void Wake() = 0; // any thread
    virtual void ShowMessageBox(const MessageBoxRecord& box) = 0;
    virtual bool VirtualClock() const { return false; }
};

class WindowCore {
public:
    static WindowCore& Instance();

    void SetBackend(std::unique_ptr<Backend> backend);
    Backend* GetBackend() { return m_backend.get(); }

    // The modal loop of one dialog; returns its EndDialog result.
    int RunModal(CWnd& dialog, const DialogTemplate& dialogTemplate);
    void EndModal(int result);
    bool ModalRunning() const;
    HWND DialogWindow() const { return m_dialog; }

    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL Enable(HWND window, bool enable);
    bool IsEnabled(HWND window);
    HWND Child(HWND dialog, int id);

    // Runs work on the user-interface thread and waits; false when no loop runs.
    bool RunOnUiThread(const std::function<void()>& work);
    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    void SetTimer(HWND window, UINT_PTR id, UINT periodMs);
    void KillTimer(HWND window, UINT_PTR id);
    int64_t Now() const;
    void AdvanceClock(int64_t ms); // virtual clock only, user-interface thread

    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }

    // Input from a back end, on the user-interface thread.
    void ClickButton(int id);
    void PressEnter(int focusedButtonId);
    void PressEscape();

    int ListVisibleRows(const WindowState& list) const;

private:
    struct Task {
        std::function<void()> work;
        bool done = false;
    };
    struct Timer {
        int64_t due;
        UINT period;
    };

    bool IsLive(HWND window) const;
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ControlProc(WindowState& control, UINT message, WPARAM wParam, LPARAM lParam);
    void RunTasks();
    void FireDueTimers(int64_t until);
    void CancelTasks();
    int64_t MsUntilNextTimer() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_taskDone;
    std::deque<std::shared_ptr<Task>> m_tasks;
    std::vector<std::unique_ptr<WindowState>> m_windows;
    std::set<HWND> m_live;
    HWND m_dialog = nullptr;
    bool m_running = false;
    bool m_endRequested = false;
    int m_result = 0;
    std::thread::id m_uiThread = std::this_thread::get_id();
    std::map<std::pair<HWND, UINT_PTR>, Timer> m_timers;
    int64_t m_virtualNow = 0;
    std::unique_ptr<Backend> m_backend;
    std::vector<MessageBoxRecord> m_boxes;
};

// Dialog units to pixels for the template's 8-point "MS Shell Dlg" (base units 6 x 13).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
constexpr int kListItemHeight = 16;
