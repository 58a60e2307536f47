// The time the core's timers run on, in milliseconds. A back end provides it: real
// time for a window or the console, or a clock that only moves when a test says so.
#pragma once

#include <atomic>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    int64_t NowMs() const override;
};

// Moved by WindowCore::AdvanceClock only, on the user-interface thread.
class ManualClock : public Clock {
public:
    int64_t NowMs() const override { return m_now.load(); }
    void Set(int64_t ms) { m_now = ms; }

private:
    std::atomic<int64_t> m_now{0};
};
