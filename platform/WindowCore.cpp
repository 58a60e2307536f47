/*
 * Holds every window of the one running dialog as a WindowState built from the dialog template,
 * and runs the modal loop on the user-interface thread: it runs queued cross-thread tasks, fires
 * due timers and waits on the back end until EndModal. Other threads reach the windows through
 * RunOnUiThread, which queues a task, wakes the back end and blocks until the loop runs it or the
 * dialog closes. Control messages are handled in ControlProc, which reports each change to the
 * back end; dialog messages go to the owning CWnd. Timers run on steady time or on a virtual clock
 * moved by AdvanceClock.
 */
#include "WindowCore.h"

#include <algorithm>
#include <chrono>

#include "Framework.h"

namespace {

// Base units in pixels; one dialog unit is a quarter of the horizontal one and an eighth of the
// vertical one.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// Rounds value * numerator / denominator to the nearest int, halves away from zero, multiplying in
// 64 bits. Example: MulDiv(1, 6, 4) is (6 + 2) / 4 = 2; MulDiv(-10, 6, 4) is (-60 - 2) / 4 = -15.
int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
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
    // Positions and sizes become pixels here, once; the state holds pixels only.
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

// Example: 14 units down are (14 * 13 + 4) / 8 = 186 / 8 = 23 pixels.
int DialogUnitsToPixelsY(int units)
{
    return MulDiv(units, kBaseUnitY, 8);
}

WindowCore& WindowCore::Instance()
{
    static WindowCore core;
    return core;
}

void WindowCore::SetBackend(std::unique_ptr<Backend> backend)
{
    m_backend = std::move(backend);
}

// Membership only, with no dereference: a handle kept after the dialog closed is refused because
// RunModal empties m_live.
bool WindowCore::IsLive(HWND window) const
{
    return window != nullptr && m_live.count(window) != 0;
}

bool WindowCore::ModalRunning() const
{
    // Locked because other threads ask this while the loop starts and stops.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int WindowCore::RunModal(CWnd& dialog, const DialogTemplate& dialogTemplate)
{
    // The calling thread becomes the user-interface thread that OnUiThread compares against.
    m_uiThread = std::this_thread::get_id();
    {
        // Built under the lock so that a thread in RunOnUiThread sees m_running only once the
        // windows exist.
        std::lock_guard<std::mutex> lock(m_mutex);
        const DialogTemplate& d = dialogTemplate;
        auto state = NewWindow(d.id, d.caption, d.style, d.exStyle, 0, 0, d.cx, d.cy);
        state->isDialog = true;
        state->owner = &dialog;
        for (int i = 0; i < d.controlCount; ++i) {
            const ControlTemplate& t = d.controls[i];
            auto control = NewWindow(t.id, t.text, t.style, t.exStyle, t.x, t.y, t.cx, t.cy);
            control->kind = t.kind;
            if (t.imageId != 0)
                control->image = LoadBitmapResource(t.imageId);
            // children keeps template order; m_windows owns the states and m_live lists the
            // handles that may be used.
            state->children.push_back(control.get());
            m_live.insert(control.get());
            m_windows.push_back(std::move(control));
        }
        m_dialog = state.get();
        m_live.insert(m_dialog);
        m_windows.push_back(std::move(state));
        m_running = true;
        m_endRequested = false;
        m_result = 0;
    }
    // The dialog object gets its handle before WM_INITDIALOG, so its handler can already send
    // messages to itself and its children.
    dialog.m_hWnd = m_dialog;
    Dispatch(m_dialog, WM_INITDIALOG, 0, 0);
    // A dialog that ends during WM_INITDIALOG is never opened on the back end, though Close is
    // still called.
    if (!m_endRequested)
        m_backend->Open(*m_dialog);
    while (!m_endRequested) {
        RunTasks();
        FireDueTimers(Now());
        if (m_endRequested)
            break;
        // A virtual clock waits without a limit, since its time moves only through AdvanceClock;
        // with no timers MsUntilNextTimer gives -1, also no limit.
        m_backend->Wait(m_backend->VirtualClock() ? -1 : MsUntilNextTimer());
    }
    m_backend->Close();
    // The states are moved out under the lock but destroyed only when this function returns;
    // m_live is emptied first so nothing dispatches to them.
    std::vector<std::unique_ptr<WindowState>> closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_live.clear();
        m_timers.clear();
        closed.swap(m_windows);
        m_dialog = nullptr;
    }
    // Tasks still queued are marked done without running, so their callers wake and RunOnUiThread
    // returns false for them.
    CancelTasks();
    dialog.m_hWnd = nullptr;
    return m_result;
}

// Only sets flags: the loop notices after the current dispatch returns, and FireDueTimers and
// AdvanceClock stop at them.
void WindowCore::EndModal(int result)
{
    m_result = result;
    m_endRequested = true;
}

// Each task is taken under the lock but run without it, so its work may lock m_mutex again; done
// is set under the lock so the waiting caller's predicate sees it.
void WindowCore::RunTasks()
{
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_tasks.empty())
                return;
            task = m_tasks.front();
            m_tasks.pop_front();
        }
        task->work();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            task->done = true;
        }
        m_taskDone.notify_all();
    }
}

void WindowCore::CancelTasks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& task : m_tasks)
        task->done = true;
    m_tasks.clear();
    m_taskDone.notify_all();
}

bool WindowCore::RunOnUiThread(const std::function<void()>& work)
{
    // On the user-interface thread work runs at once, since queueing it would wait on this very
    // thread.
    if (OnUiThread()) {
        work();
        return true;
    }
    auto task = std::make_shared<Task>();
    bool ran = false;
    // work and ran live on this caller's stack, which stays in place while the caller waits for
    // done.
    task->work = [&work, &ran] {
        work();
        ran = true;
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    // When no loop runs, nothing is queued and work never runs.
    if (!m_running)
        return false;
    m_tasks.push_back(task);
    Backend* backend = m_backend.get();
    // The lock is dropped around Wake and retaken before the wait; a done set meanwhile is still
    // seen, because the predicate is checked under the lock.
    lock.unlock();
    backend->Wake();
    lock.lock();
    m_taskDone.wait(lock, [&] { return task->done; });
    // ran tells a task that RunTasks ran from one CancelTasks dropped.
    return ran;
}

LRESULT WindowCore::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A dead handle gives 0; from another thread the check happens inside the task, and a closed
    // dialog also gives 0.
    if (OnUiThread()) {
        if (!IsLive(window))
            return 0;
        return Dispatch(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    RunOnUiThread([&] {
        if (IsLive(window))
            result = Dispatch(window, message, wParam, lParam);
    });
    return result;
}

// Returns TRUE when the window was disabled before, as EnableWindow does; a dead window or no
// running loop gives FALSE.
BOOL WindowCore::Enable(HWND window, bool enable)
{
    BOOL wasDisabled = FALSE;
    auto work = [&] {
        if (!IsLive(window))
            return;
        wasDisabled = !window->enabled;
        window->enabled = enable;
        m_backend->ControlChanged(*window);
    };
    RunOnUiThread(work);
    return wasDisabled;
}

bool WindowCore::IsEnabled(HWND window)
{
    bool enabled = false;
    RunOnUiThread([&] { enabled = IsLive(window) && window->enabled; });
    return enabled;
}

HWND WindowCore::Child(HWND dialog, int id)
{
    HWND found = nullptr;
    RunOnUiThread([&] {
        if (!IsLive(dialog))
            return;
        // No break: when several children share the id, the last in creation order wins.
        for (WindowState* child : dialog->children) {
            if (child->id == id)
                found = child;
        }
    });
    return found;
}

LRESULT WindowCore::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window->isDialog)
        return window->owner->WindowProc(message, wParam, lParam);
    return ControlProc(*window, message, wParam, lParam);
}

// Rows that fit whole in the list's height, at least one: 100 pixels give 100 / 16 = 6.
int WindowCore::ListVisibleRows(const WindowState& list) const
{
    return std::max(1, list.height / kListItemHeight);
}

// A message that changes state breaks out to ControlChanged; queries, refused input and unknown
// messages return at once without telling the back end.
LRESULT WindowCore::ControlProc(WindowState& control, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message) {
    case LB_ADDSTRING:
        control.lines.emplace_back(reinterpret_cast<const char*>(lParam));
        // The new line's index: lines are only appended, never sorted.
        result = static_cast<LRESULT>(control.lines.size() - 1);
        break;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(control.lines.size());
    case LB_GETTOPINDEX:
        return control.top;
    case LB_GETCARETINDEX:
        return control.caret;
    case LB_SETTOPINDEX:
        // Clamped to 0..count-1; an empty list gets top 0, since max(0, -1) is 0.
        control.top = std::max(0, std::min<int>(static_cast<int>(wParam), static_cast<int>(control.lines.size()) - 1));
        break;
    case LB_SETCARETINDEX: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(control.lines.size()))
            return -1;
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
        // Returns the old range packed as low and high words; the new range comes in lParam and
        // the position is pulled into it, so pos 150 under 0..100 becomes 100.
        result = MAKELPARAM(static_cast<WORD>(control.low), static_cast<WORD>(control.high));
        control.low = LOWORD(static_cast<uintptr_t>(lParam));
        control.high = HIWORD(static_cast<uintptr_t>(lParam));
        control.pos = std::max(control.low, std::min(control.pos, control.high));
        break;
    case PBM_SETPOS:
        result = control.pos;
        // Returns the old position; the new one is clamped to the range.
        control.pos = std::max(control.low, std::min(static_cast<int>(wParam), control.high));
        break;
    case PBM_GETPOS:
        return control.pos;
    case PBM_GETRANGE:
        // A nonzero wParam asks for the low end, zero for the high end.
        return wParam ? control.low : control.high;
    case STM_SETIMAGE:
        // Only bitmaps are kept; the previous image is returned.
        if (wParam != IMAGE_BITMAP)
            return 0;
        result = reinterpret_cast<LRESULT>(control.image);
        control.image = reinterpret_cast<HBITMAP>(lParam);
        break;
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(control.image);
    default:
        return 0;
    }
    m_backend->ControlChanged(control);
    return result;
}

void WindowCore::SetTimer(HWND window, UINT_PTR id, UINT periodMs)
{
    // Setting the same window and id again replaces the timer and restarts its period from now.
    m_timers[{window, id}] = Timer{Now() + periodMs, periodMs};
}

void WindowCore::KillTimer(HWND window, UINT_PTR id)
{
    m_timers.erase({window, id});
}

// A virtual clock starts at 0 and moves only through AdvanceClock; before any back end is set the
// real clock is used.
int64_t WindowCore::Now() const
{
    if (m_backend && m_backend->VirtualClock())
        return m_virtualNow;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds to the earliest timer, 0 when one is overdue, -1 when there is none.
int64_t WindowCore::MsUntilNextTimer() const
{
    int64_t next = -1;
    const int64_t now = Now();
    for (const auto& entry : m_timers) {
        const int64_t left = std::max<int64_t>(0, entry.second.due - now);
        if (next < 0 || left < next)
            next = left;
    }
    return next;
}

// Example: a 100 ms timer due at 100, with until 350, fires at 100, 200 and 300 and is left due at
// 400.
void WindowCore::FireDueTimers(int64_t until)
{
    // One tick at a time, earliest first, so a long clock step still delivers every tick.
    for (;;) {
        auto earliest = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= until && (earliest == m_timers.end() || it->second.due < earliest->second.due))
                earliest = it;
        }
        if (earliest == m_timers.end() || m_endRequested)
            return;
        const HWND window = earliest->first.first;
        const UINT_PTR id = earliest->first.second;
        // Due moves on before the dispatch, so a handler that kills or resets this timer is not
        // undone; a period of 0 still moves by 1 ms so the loop ends.
        earliest->second.due += std::max<UINT>(1, earliest->second.period);
        // A timer on a dead window keeps its place but is not dispatched.
        if (IsLive(window))
            Dispatch(window, WM_TIMER, id, 0);
    }
}

// Stops at each timer's due time on the way to now + ms, so a handler sees Now() equal to its
// tick; from 0 with a 100 ms timer, AdvanceClock(250) stops at 100, 200 and 250.
void WindowCore::AdvanceClock(int64_t ms)
{
    const int64_t target = m_virtualNow + ms;
    for (;;) {
        int64_t next = target;
        for (const auto& entry : m_timers)
            next = std::min(next, std::max(entry.second.due, m_virtualNow));
        m_virtualNow = next;
        FireDueTimers(m_virtualNow);
        if (m_virtualNow >= target || m_endRequested)
            break;
    }
}

int WindowCore::ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT type)
{
    // Recorded for tests and passed to the back end; the answer is IDOK whatever the type.
    MessageBoxRecord box{text, caption, type};
    m_boxes.push_back(box);
    m_backend->ShowMessageBox(box);
    return IDOK;
}

void WindowCore::ClickButton(int id)
{
    if (!IsLive(m_dialog))
        return;
    for (WindowState* child : m_dialog->children) {
        // Only an enabled button child with this id is clicked; the dialog gets WM_COMMAND with
        // BN_CLICKED, as for a real click.
        if (child->id == id && child->kind == ControlKind::Button && child->enabled) {
            Dispatch(m_dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            return;
        }
    }
}

void WindowCore::PressEnter(int focusedButtonId)
{
    if (!IsLive(m_dialog))
        return;
    // A focused button takes Enter; otherwise the first child with the default-push style, if any.
    if (focusedButtonId != 0) {
        ClickButton(focusedButtonId);
        return;
    }
    for (WindowState* child : m_dialog->children) {
        if (child->kind == ControlKind::Button && (child->style & BS_DEFPUSHBUTTON) != 0) {
            ClickButton(child->id);
            return;
        }
    }
}

void WindowCore::PressEscape()
{
    // Escape goes to the dialog as a click of IDCANCEL whether or not such a button exists or is
    // enabled.
    if (IsLive(m_dialog))
        Dispatch(m_dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}
