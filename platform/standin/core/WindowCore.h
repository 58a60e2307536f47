// The one core of the platform layer: the open dialog's windows and their messages,
// the modal loop, timers, message boxes and simulated input. A back end shows the
// dialog (or nothing) and feeds input in. The thread that runs the modal loop is the
// user-interface thread; a call from another thread is carried out there while the
// caller waits, and once the dialog has closed such a call returns 0 without touching
// anything.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend.h"
#include "MessageTarget.h"
#include "Resources.h"
#include "WinTypes.h"

class TimerQueue;
class UiTaskQueue;
class WindowRegistry;

class WindowCore {
public:
    static WindowCore& Instance();
    ~WindowCore();
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    // Set while no dialog runs.
    void SetBackend(std::unique_ptr<Backend> backend);

    // Runs one dialog on the calling thread; returns its EndModal result.
    int RunModal(MessageTarget& dialog, const DialogTemplate& dialogTemplate);
    void EndModal(int result); // user-interface thread
    bool ModalRunning() const { return m_running.load(); }

    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Queues the message for the window's thread and returns at once; false when no
    // dialog runs. It is dropped if the window has gone by then.
    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL Enable(HWND window, bool enable);
    bool IsEnabled(HWND window);
    HWND Child(HWND dialog, int id);
    bool ClientSize(HWND window, int& width, int& height);
    int ListVisibleRows(HWND list);
    // What a window does with a message its own procedure leaves alone (icons, text).
    LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Runs work on the user-interface thread and waits; false when it did not run.
    bool RunOnUiThread(const std::function<void()>& work);
    // Runs work on the user-interface thread in the current or next modal loop.
    void Post(std::function<void()> work);
    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread.load(); }

    void SetTimer(HWND window, UINT_PTR id, UINT periodMs);
    // Moves a back end's manual clock on, delivering every timer tick on the way.
    void AdvanceClock(ManualClock& clock, int64_t ms); // user-interface thread

    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
    std::vector<MessageBoxRecord> MessageBoxes() const;
    // The back end's folder chooser, on the user-interface thread; false when cancelled.
    bool ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder, std::string& folder);

    // Input from a back end, on the user-interface thread.
    void ClickButton(int id);
    void PressEnter(int focusedButtonId);
    void PressEscape();

private:
    WindowCore();
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FireDueTimers(int64_t until);
    int64_t Now() const;

    std::unique_ptr<WindowRegistry> m_windows; // user-interface thread only
    std::unique_ptr<TimerQueue> m_timers;      // user-interface thread only
    // The back end before the queue: the queue goes first, after its last waiter has
    // left, and a waiter may be waking the back end until then.
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<UiTaskQueue> m_tasks;
    std::atomic<std::thread::id> m_uiThread;
    std::atomic<bool> m_running{false};
    bool m_endRequested = false;
    int m_result = 0;
    mutable std::mutex m_boxMutex;
    std::vector<MessageBoxRecord> m_boxes;
};
