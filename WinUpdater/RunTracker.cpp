#include "RunTracker.h"

void RunTracker::Begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_active;
}

void RunTracker::Abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_active;
    m_idle.notify_all();
}

void RunTracker::End(RunOutcome outcome)
{
    // Notified under the lock: a waiter may destroy the dialog, and this with it, as
    // soon as it can see the run has ended.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = outcome;
    --m_active;
    m_idle.notify_all();
}

bool RunTracker::Active() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active > 0;
}

RunOutcome RunTracker::LastOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

bool RunTracker::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_active == 0; });
}

void RunTracker::WaitIdle() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_active == 0; });
}
