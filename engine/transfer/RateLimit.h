// One download rate limit for a run as a whole, however many transfers it has at once.
// Every body byte of every handle given the run's TransferShare is counted here after
// it arrives, and the handle that took the run past its budget waits in its write
// callback until the run is back within it, as curl --limit-rate holds its one
// transfer. A run's transfers all go on one thread (ConcurrentTransfers' loop, or
// Perform), so that wait holds them all: the total keeps to the limit whatever their
// number, where libcurl's own limit holds each transfer alone. Used on that thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The least limit taken: a transfer then waits at most about a second for its budget.
constexpr uint64_t kLeastRateLimit = 1024;

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimit(uint64_t bytesPerSecond);
    uint64_t BytesPerSecond() const { return m_bytesPerSecond; }

    // Counts bytes received at now; gives how long the run must then wait to be back
    // within the limit. Time the run spent under the limit is saved up for later only
    // up to a quarter of a second (a burst of a quarter of a second's bytes at most).
    Clock::duration Owed(size_t bytes, Clock::time_point now);
    // Counts bytes received now and waits what they owe.
    void Take(size_t bytes);
    // The most a transfer should receive at once under this limit, so that one wait
    // stays a small part of a second (libcurl's least buffer at the least limits).
    long ReceiveBufferBytes(long wanted) const;
    // The slowest a transfer may go for libcurl's give-up time before it counts as
    // stalled, when the run's transfers split the limit: at most wanted.
    long LowSpeedBytesPerSecond(long wanted) const;

private:
    uint64_t m_bytesPerSecond;
    Clock::time_point m_paidUntil; // when the bytes counted so far have been paid for
};
