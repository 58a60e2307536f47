/*
 * Records what the core shows instead of drawing it: per-control change counts, list lines passed
 * to the listener, and message boxes answered as set up. Wait and Wake pair through a
 * mutex-guarded flag, so a wake sent before Wait is not lost; Close forgets heard lines and
 * counts.
 */
#include "HeadlessBackend.h"

#include <chrono>

#include "WindowCore.h"
#include "WindowView.h"

HeadlessBackend::HeadlessBackend(bool manualClock, LineListener onLineAdded)
    : m_manualClock(manualClock), m_onLineAdded(std::move(onLineAdded))
{
}

void HeadlessBackend::Open(HWND)
{
    m_boxesBeforeOpen = m_boxes;
}

void HeadlessBackend::Close()
{
    m_linesHeard.clear();
    m_changes.clear();
}

const Clock& HeadlessBackend::GetClock() const
{
    if (m_manualClock)
        return m_manual;
    return m_steady;
}

void HeadlessBackend::Advance(int64_t ms)
{
    WindowCore::Instance().AdvanceClock(m_manual, ms);
}

int HeadlessBackend::Changes(HWND control) const
{
    const auto found = m_changes.find(control);
    return found == m_changes.end() ? 0 : found->second;
}

void HeadlessBackend::ControlChanged(HWND control)
{
    ++m_changes[control];
    const WindowView view(control);
    if (!m_onLineAdded || view.Kind() != ControlKind::ListBox)
        return;
    size_t& heard = m_linesHeard[control];
    while (heard < view.Lines().size())
        m_onLineAdded(view.Lines()[heard++]);
}

void HeadlessBackend::Wait(int64_t maxMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A manual clock does not move while the loop waits, so only a wake can end it.
    if (maxMs < 0 || m_manualClock)
        m_wake.wait(lock, [this] { return m_woken; });
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return m_woken; });
    // Cleared under the lock, so the next Wait blocks until a later Wake.
    m_woken = false;
}

void HeadlessBackend::Wake()
{
    ++m_wakes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

bool HeadlessBackend::ChooseFolder(const std::string&, const std::string&, std::string&)
{
    return false;
}

int HeadlessBackend::ShowMessageBox(const MessageBoxRecord& box)
{
    ++m_boxes;
    if (m_onLineAdded)
        m_onLineAdded(box.caption + ": " + box.text);
    // A chosen key wins over a chosen button; with neither, Yes/No boxes get Yes and others OK.
    if (m_key != kNoKey)
        return m_key == kEnter ? EnterAnswer(box.type) : EscapeAnswer(box.type);
    if (m_answer != 0)
        return m_answer;
    return (box.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}
