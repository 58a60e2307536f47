/*
 * Keeps at most one timer per window-and-id pair in a map, each with its next due time and period;
 * both lookups scan the whole map.
 */
#include "TimerQueue.h"

#include <algorithm>

void TimerQueue::Set(HWND window, UINT_PTR id, UINT periodMs, int64_t now)
{
    m_timers[{window, id}] = Timer{now + periodMs, periodMs};
}

int64_t TimerQueue::NextDue() const
{
    int64_t next = -1;
    for (const auto& entry : m_timers) {
        if (next < 0 || entry.second.due < next)
            next = entry.second.due;
    }
    return next;
}

bool TimerQueue::PopDue(int64_t until, HWND& window, UINT_PTR& id)
{
    auto earliest = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        // The strict < keeps the first in map order among timers due at the same time.
        if (it->second.due <= until && (earliest == m_timers.end() || it->second.due < earliest->second.due))
            earliest = it;
    }
    if (earliest == m_timers.end())
        return false;
    window = earliest->first.first;
    id = earliest->first.second;
    // A period of 0 still advances by 1 ms, so FireDueTimers' loop ends.
    earliest->second.due += std::max<UINT>(1, earliest->second.period);
    return true;
}
