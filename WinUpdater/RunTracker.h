// Which update runs are still going and how the latest one ended. The Update command
// calls Begin on the user-interface thread before the worker starts (or Abandon when
// it cannot); the worker's last act is End; any other thread may wait for the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

enum class RunOutcome { None, AllUpdated, SomeFailed, ManifestFailed, Cancelled };

// A cancelled run ends as a shell reports a program that SIGINT ended: 128 + 2.
constexpr int kCancelledStatus = 130;

// The console mode's exit status: 0 every outdated file updated, 1 some could not be
// (or the release state could not be saved), 2 the manifest failed (or no run ended),
// 130 the run was cancelled.
inline int ExitStatusFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::AllUpdated:
        return 0;
    case RunOutcome::SomeFailed:
        return 1;
    case RunOutcome::Cancelled:
        return kCancelledStatus;
    default:
        return 2;
    }
}

class RunTracker {
public:
    void Begin();
    void Abandon();
    void End(RunOutcome outcome);

    bool Active() const;
    RunOutcome LastOutcome() const;
    // Waits until no run is active; false when timeout passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    void WaitIdle() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    int m_active = 0;
    RunOutcome m_last = RunOutcome::None;
};
