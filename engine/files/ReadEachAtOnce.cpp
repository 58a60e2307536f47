#include "ReadEachAtOnce.h"

#include <algorithm>
#include <atomic>

#include "AtOnce.h"

namespace {

// Opening and reading is most of a file's cost, and most of that the system's, which
// several threads spread over the cores (and a disk with queues serves side by side).
constexpr unsigned kReadingThreads = 4;
constexpr size_t kThreadsFrom = 64;
// A few indices a turn: one shared counter touched per file would be a cache line
// every core fights over.
constexpr size_t kIndicesTakenAtOnce = 16;

} // namespace

unsigned ReadingThreads(size_t count)
{
    return count >= kThreadsFrom ? kReadingThreads : 1;
}

void ReadEachAtOnce(size_t count, unsigned threads, const std::function<void(size_t, unsigned)>& read)
{
    std::atomic<size_t> next{0};
    RunAtOnce(std::max(1u, threads), [&](unsigned thread) {
        for (;;) {
            const size_t first = next.fetch_add(kIndicesTakenAtOnce);
            if (first >= count)
                return;
            const size_t last = std::min(count, first + kIndicesTakenAtOnce);
            for (size_t index = first; index < last; ++index)
                read(index, thread);
        }
    });
}
