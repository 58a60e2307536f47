#include "Deadline.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Armed {
    std::string what;
    std::chrono::seconds limit;
    Clock::time_point due;
};

// One watcher thread a process, started by the first guard and never joined. A
// death test forks: the child starts a watcher of its own, and the lock is held
// across fork so that the child never inherits it taken.
class Watcher {
public:
    static Watcher& Instance()
    {
        static Watcher* watcher = new Watcher; // outlives every static, so exit never waits on it
        return *watcher;
    }

    unsigned long Arm(std::string what, std::chrono::seconds limit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_watcherPid != getpid()) {
            m_watcherPid = getpid();
            m_armed.clear();
            std::thread([this] { Watch(); }).detach();
        }
        const unsigned long id = ++m_next;
        m_armed[id] = Armed{std::move(what), limit, Clock::now() + limit};
        m_changed.notify_one();
        return id;
    }

    void Disarm(unsigned long id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed.erase(id);
    }

private:
    Watcher()
    {
#ifndef _WIN32 // a death test there starts a new process instead
        pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                       [] { Instance().m_mutex.unlock(); });
#endif
    }

    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_armed.empty()) {
                m_changed.wait(lock);
                continue;
            }
            auto earliest = m_armed.begin();
            for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
                if (it->second.due < earliest->second.due)
                    earliest = it;
            }
            if (Clock::now() >= earliest->second.due)
                FailHung(earliest->second.what, earliest->second.limit);
            const Clock::time_point due = earliest->second.due; // the entry may go while this waits
            m_changed.wait_until(lock, due);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<unsigned long, Armed> m_armed;
    unsigned long m_next = 0;
    decltype(getpid()) m_watcherPid = 0;
};

} // namespace

Deadline::Deadline(std::string what, std::chrono::seconds limit) : m_id(Watcher::Instance().Arm(std::move(what), limit))
{
}

Deadline::~Deadline()
{
    Watcher::Instance().Disarm(m_id);
}

void FailHung(const std::string& what, std::chrono::seconds limit)
{
    std::fprintf(stderr, "FAIL: %s did not happen within %lld s\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
}
