/*
 * Applies one backoff rule to busy servers. It decides whether a Busy outcome is a refusal, how
 * many transfers to keep running after one, how many busy answers to wait out and how long to
 * pause. A server's Retry-After wins, cut to 60 s; otherwise the pause starts at one second and
 * doubles with each refusal in a row. PauseUntil keeps asking the progress callback, so a cancel
 * still ends the wait.
 */
#include "BusyPause.h"

#include <algorithm>
#include <thread>

namespace {

constexpr long kFirstPauseMs = 1000;
constexpr auto kPauseSlice = std::chrono::milliseconds(100);
constexpr int kMostDoublings = 6; // past this the pause stops growing (64 s, cut to the bound)

std::string AgainIn(std::chrono::milliseconds pause)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(pause).count();
    return "trying again in " + std::to_string(seconds) + " s.";
}

} // namespace

bool IsRefusal(const TransferOutcome& outcome, bool refusalPossible)
{
    return refusalPossible && outcome.end == TransferEnd::Busy;
}

int LimitAfterRefusal(int stillRunning)
{
    return std::max(1, stillRunning);
}

bool MayWaitOutBusy(int busyAnswers)
{
    return busyAnswers < kBusyRetries;
}

std::chrono::milliseconds BusyPause(int refusalsInARow, long retryAfterSeconds)
{
    constexpr long kMostMs = kMostBusyPauseSeconds * 1000;
    if (retryAfterSeconds > 0)
        return std::chrono::milliseconds(std::min(retryAfterSeconds, kMostBusyPauseSeconds) * 1000);
    // Example: the third refusal in a row gives two doublings, 4000 ms. The eighth and later stay
    // at six doublings, 64000 ms, which is cut to 60000.
    const int doublings = std::clamp(refusalsInARow - 1, 0, kMostDoublings);
    return std::chrono::milliseconds(std::min(kFirstPauseMs << doublings, kMostMs));
}

bool PauseUntil(std::chrono::steady_clock::time_point then, TransferProgressFunctor* progress)
{
    for (auto now = std::chrono::steady_clock::now(); now < then; now = std::chrono::steady_clock::now()) {
        if (progress != nullptr && !(*progress)(0, 0, 0, 0))
            return false;
        // Sleeps in slices of at most 100 ms, so a stop from the progress callback is seen within
        // about that time.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(then - now, kPauseSlice));
    }
    return true;
}

std::string BusyLine(const std::string& host, std::chrono::milliseconds pause)
{
    return host + " is busy; " + AgainIn(pause);
}

std::string RefusedLine(const std::string& host, const std::string& what, std::chrono::milliseconds pause)
{
    return host + " refused " + what + "; " + AgainIn(pause);
}
