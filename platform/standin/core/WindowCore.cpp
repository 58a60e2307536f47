/*
 * Runs one modal dialog at a time through a single process-wide core. RunModal builds the windows
 * from the template and sends WM_INITDIALOG. It then loops: it runs queued cross-thread work,
 * fires due timers and sleeps in the back end until EndModal sets m_endRequested. Dispatch routes
 * each message to the dialog's MessageTarget, to ControlProc or to DefaultProc. Most public calls
 * go through RunOnUiThread and check IsLive first, so a handle that outlives its dialog yields 0
 * or false.
 */
#include "WindowCore.h"

#include <algorithm>
#include <cstring>

#include "ControlProc.h"
#include "TimerQueue.h"
#include "UiTaskQueue.h"
#include "WindowRegistry.h"

namespace {

bool IsTextMessage(UINT message)
{
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
}

} // namespace

WindowCore& WindowCore::Instance()
{
    // Built on first use; the constructor records the constructing thread as the user-interface
    // thread until RunModal replaces it.
    static WindowCore core;
    return core;
}

WindowCore::WindowCore()
    : m_windows(std::make_unique<WindowRegistry>()), m_timers(std::make_unique<TimerQueue>()),
      m_tasks(std::make_unique<UiTaskQueue>()), m_uiThread(std::this_thread::get_id())
{
}

WindowCore::~WindowCore() = default;

void WindowCore::SetBackend(std::unique_ptr<Backend> backend)
{
    m_backend = std::move(backend);
}

int64_t WindowCore::Now() const
{
    return m_backend->GetClock().NowMs();
}

int WindowCore::RunModal(MessageTarget& dialog, const DialogTemplate& dialogTemplate)
{
    // Recorded first, so calls made on this thread from WM_INITDIALOG handlers run inline instead
    // of queuing and waiting on themselves.
    m_uiThread = std::this_thread::get_id();
    const HWND window = m_windows->Create(dialogTemplate, dialog);
    m_endRequested = false;
    m_result = 0;
    m_running = true;
    // Opened before WM_INITDIALOG, so synchronous calls from other threads are accepted from here
    // on; they run at the loop's first RunPending.
    m_tasks->Open(m_backend.get());
    dialog.WindowCreated(window);
    Dispatch(window, WM_INITDIALOG, 0, 0);
    // If EndModal was called inside WM_INITDIALOG, the dialog is never shown and the loop is
    // skipped, but the teardown below still runs.
    if (!m_endRequested)
        m_backend->Open(window);
    while (!m_endRequested) {
        m_tasks->RunPending();
        FireDueTimers(Now());
        // Checked again because queued work or a timer handler may have called EndModal.
        if (m_endRequested)
            break;
        const int64_t due = m_timers->NextDue();
        // Sleeps until the earliest timer: with due 1000 and Now 990 it waits 10 ms. An overdue
        // timer gives 0, and no timer passes -1. A new task's Wake ends the wait early.
        m_backend->Wait(due < 0 ? -1 : std::max<int64_t>(0, due - Now()));
    }
    // Teardown releases waiters, whose RunOnUiThread then returns false. It frees the windows
    // last, so handles kept after this fail IsLive.
    m_backend->Close();
    m_running = false;
    m_tasks->Close(); // releases waiting senders with their work not run
    m_timers->Clear();
    dialog.WindowDestroyed();
    m_windows->DestroyAll();
    return m_result;
}

void WindowCore::EndModal(int result)
{
    m_result = result;
    m_endRequested = true;
}

bool WindowCore::RunOnUiThread(const std::function<void()>& work)
{
    // On the user-interface thread the work runs inline; queuing it here would wait on a loop that
    // cannot run.
    if (OnUiThread()) {
        work();
        return true;
    }
    return m_tasks->RunAndWait(work);
}

void WindowCore::Post(std::function<void()> work)
{
    m_tasks->Post(std::move(work));
}

LRESULT WindowCore::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Text messages to a control go to DefaultProc. Other control messages go to ControlProc, and
    // the back end is told only when the control's look changed.
    if (window->isDialog)
        return window->target->WindowProc(message, wParam, lParam);
    if (IsTextMessage(message))
        return DefaultProc(window, message, wParam, lParam);
    bool changed = false;
    const LRESULT result = ControlProc(*window, message, wParam, lParam, changed);
    if (changed)
        m_backend->ControlChanged(window);
    return result;
}

LRESULT WindowCore::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stays 0 when the window is dead or the work was refused or released unrun.
    LRESULT result = 0;
    RunOnUiThread([&] {
        if (m_windows->IsLive(window))
            result = Dispatch(window, message, wParam, lParam);
    });
    return result;
}

bool WindowCore::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Captured by value because it runs later; liveness is checked at run time, not at posting.
    return m_tasks->PostWhileOpen([this, window, message, wParam, lParam] {
        if (m_windows->IsLive(window))
            Dispatch(window, message, wParam, lParam);
    });
}

LRESULT WindowCore::DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_windows->IsLive(window))
        return 0;
    switch (message) {
    case WM_SETICON: {
        // ICON_BIG selects the big slot and any other wParam the small one; the previous handle is
        // returned.
        HICON& slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
        const HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window->bigIcon : window->smallIcon);
    case WM_SETTEXT:
        // A null lParam clears the text.
        window->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        m_backend->ControlChanged(window);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    case WM_GETTEXT: {
        // wParam is the buffer's size, its NUL included.
        if (wParam == 0 || lParam == 0)
            return 0;
        // With text "hello" and wParam 4, length is 3: "hel" is copied, buffer[3] gets the NUL,
        // and 3 is returned.
        const size_t length = std::min<size_t>(window->text.size(), wParam - 1);
        char* buffer = reinterpret_cast<char*>(lParam);
        std::memcpy(buffer, window->text.data(), length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    default:
        return 0;
    }
}

BOOL WindowCore::Enable(HWND window, bool enable)
{
    // Returns whether the window was disabled before; FALSE for a dead window. The back end is
    // notified even when the state does not change.
    BOOL wasDisabled = FALSE;
    RunOnUiThread([&] {
        if (!m_windows->IsLive(window))
            return;
        wasDisabled = !window->enabled;
        window->enabled = enable;
        m_backend->ControlChanged(window);
    });
    return wasDisabled;
}

bool WindowCore::IsEnabled(HWND window)
{
    bool enabled = false;
    RunOnUiThread([&] { enabled = m_windows->IsLive(window) && window->enabled; });
    return enabled;
}

HWND WindowCore::Child(HWND dialog, int id)
{
    HWND found = nullptr;
    RunOnUiThread([&] { found = m_windows->Child(dialog, id); });
    return found;
}

bool WindowCore::ClientSize(HWND window, int& width, int& height)
{
    bool live = false;
    RunOnUiThread([&] {
        live = m_windows->IsLive(window);
        // A dead window reports 0 by 0.
        width = live ? window->width : 0;
        height = live ? window->height : 0;
    });
    return live;
}

int WindowCore::ListVisibleRows(HWND list)
{
    int rows = 0;
    RunOnUiThread([&] {
        if (m_windows->IsLive(list))
            rows = ::ListVisibleRows(*list);
    });
    return rows;
}

void WindowCore::SetTimer(HWND window, UINT_PTR id, UINT periodMs)
{
    RunOnUiThread([&] {
        // A timer with the same window and id is replaced; its first tick falls periodMs after
        // now.
        if (m_windows->IsLive(window))
            m_timers->Set(window, id, periodMs, Now());
    });
}

void WindowCore::FireDueTimers(int64_t until)
{
    // One tick at a time, earliest first, so a long clock step still delivers every tick.
    HWND window = nullptr;
    UINT_PTR id = 0;
    // Stops as soon as a tick's handler ends the dialog. Ticks of dead windows are still popped
    // and rescheduled, just not delivered.
    while (!m_endRequested && m_timers->PopDue(until, window, id)) {
        if (m_windows->IsLive(window))
            Dispatch(window, WM_TIMER, id, 0);
    }
}

void WindowCore::AdvanceClock(ManualClock& clock, int64_t ms)
{
    // Clock 100, ms 50, one timer due 120 every 20 ms: steps to 120 and fires, to 140 and fires,
    // then to 150 with the timer at 160, and ends.
    const int64_t target = clock.NowMs() + ms;
    for (;;) {
        int64_t next = target;
        const int64_t due = m_timers->NextDue();
        if (due >= 0)
            next = std::min(next, std::max(due, clock.NowMs()));
        clock.Set(next);
        FireDueTimers(next);
        if (next >= target || m_endRequested)
            break;
    }
}

int WindowCore::ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT type)
{
    const MessageBoxRecord box{text, caption, type};
    int answer = 0;
    RunOnUiThread([&] {
        {
            // Recorded under m_boxMutex before showing, so MessageBoxes on another thread sees the
            // box while it is open. It is recorded only if the work runs.
            std::lock_guard<std::mutex> lock(m_boxMutex);
            m_boxes.push_back(box);
        }
        answer = m_backend->ShowMessageBox(box);
    });
    return answer;
}

bool WindowCore::ChooseFolder(HWND, const std::string& title, const std::string& startFolder, std::string& folder)
{
    bool chosen = false;
    RunOnUiThread([&] { chosen = m_backend->ChooseFolder(title, startFolder, folder); });
    return chosen;
}

std::vector<MessageBoxRecord> WindowCore::MessageBoxes() const
{
    std::lock_guard<std::mutex> lock(m_boxMutex);
    return m_boxes;
}
