// The window timers of the open dialog, as due times on the back end's clock.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "WinTypes.h"

class TimerQueue {
public:
    void Set(HWND window, UINT_PTR id, UINT periodMs, int64_t now);
    void Clear() { m_timers.clear(); }

    // The earliest due time, or -1 when there is no timer.
    int64_t NextDue() const;
    // Takes the earliest timer due at or before until and moves it on by one period.
    bool PopDue(int64_t until, HWND& window, UINT_PTR& id);

private:
    struct Timer {
        int64_t due;
        UINT period;
    };
    std::map<std::pair<HWND, UINT_PTR>, Timer> m_timers;
};
