/*
 * Shows nothing; it counts control changes and message boxes, passes each new list-box line and
 * each message box to the optional listener, and implements Wait and Wake with a flag guarded by a
 * mutex and condition variable.
 */
#include "HeadlessBackend.h"

#include <chrono>

HeadlessBackend::HeadlessBackend(bool virtualClock, LineListener onLineAdded)
    : m_virtualClock(virtualClock), m_onLineAdded(std::move(onLineAdded))
{
}

void HeadlessBackend::Open(WindowState&)
{
    m_boxesBeforeOpen = m_boxes;
    m_opened = true;
}

void HeadlessBackend::Close()
{
    m_opened = false;
}

int HeadlessBackend::Changes(const WindowState& control) const
{
    const auto found = m_changes.find(&control);
    return found == m_changes.end() ? 0 : found->second;
}

void HeadlessBackend::ControlChanged(WindowState& control)
{
    ++m_changes[&control];
    if (!m_onLineAdded || control.kind != ControlKind::ListBox)
        return;
    size_t& heard = m_linesHeard[&control];
    // heard counts the lines of this list box already passed on, so each line reaches the listener
    // once even when several were added between changes.
    while (heard < control.lines.size())
        m_onLineAdded(control.lines[heard++]);
}

void HeadlessBackend::Wait(int64_t maxMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (maxMs < 0)
        m_wake.wait(lock, [this] { return m_woken; });
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return m_woken; });
    // A Wake that came before this Wait is not lost: the predicate sees the flag at once, and
    // clearing it uses up exactly that one wake.
    m_woken = false;
}

void HeadlessBackend::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

void HeadlessBackend::ShowMessageBox(const MessageBoxRecord& box)
{
    ++m_boxes;
    if (m_onLineAdded)
        m_onLineAdded(box.caption + ": " + box.text);
}
