#include "RateLimit.h"

#include <algorithm>
#include <thread>

namespace {

// A transfer receives at most this share of a second's budget at once.
constexpr uint64_t kReceivesPerSecond = 16;
constexpr long kLeastReceiveBuffer = 1024; // CURLOPT_BUFFERSIZE takes no less
// The most transfers that may split the limit at once: a multiplexed connection's streams.
constexpr uint64_t kMostSharing = 100;
// The run's time between a wait's end and its next bytes (their writing, the next
// reads) is given back up to this much, so that it does not add up over a run; a pause
// longer than this (the local check) saves nothing up.
constexpr std::chrono::milliseconds kGivenBack{250};

} // namespace

RateLimit::RateLimit(uint64_t bytesPerSecond) : m_bytesPerSecond(std::max(bytesPerSecond, kLeastRateLimit)) {}

RateLimit::Clock::duration RateLimit::Owed(size_t bytes, Clock::time_point now)
{
    const auto cost = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(m_bytesPerSecond)));
    m_paidUntil = std::max(m_paidUntil, now - kGivenBack) + cost;
    return std::max(m_paidUntil - now, Clock::duration::zero());
}

void RateLimit::Take(size_t bytes)
{
    const Clock::duration owed = Owed(bytes, Clock::now());
    if (owed > Clock::duration::zero())
        std::this_thread::sleep_for(owed);
}

long RateLimit::ReceiveBufferBytes(long wanted) const
{
    const uint64_t share = m_bytesPerSecond / kReceivesPerSecond;
    return static_cast<long>(std::max<uint64_t>(kLeastReceiveBuffer, std::min<uint64_t>(share, wanted)));
}

long RateLimit::LowSpeedBytesPerSecond(long wanted) const
{
    return static_cast<long>(std::max<uint64_t>(1, std::min<uint64_t>(m_bytesPerSecond / kMostSharing / 2, wanted)));
}
