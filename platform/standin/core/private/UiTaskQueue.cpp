#include "UiTaskQueue.h"

#include <chrono>

#include "Backend.h"

namespace {

// The user-interface thread mostly runs a sent task within microseconds of its wake-up.
// Looking for the end that long spares the sender a sleep and a wake-up of its own (two
// system calls and a switch a message, as a bar's move costs); the shortest spin that
// helped burns least where the user-interface thread is slow to wake (bench/README.md).
constexpr std::chrono::microseconds kSpinBeforeSleep{20};

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void UiTaskQueue::SpinUntilDone(const Task& task)
{
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    while (!task.done.load(std::memory_order_acquire)) {
        for (int i = 0; i < 32; ++i)
            CpuRelax();
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

void UiTaskQueue::Open(Backend* backend)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_backend = backend;
}

void UiTaskQueue::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_backend = nullptr;
    for (auto* tasks : {&m_sent, &m_posted}) {
        for (auto& task : *tasks)
            task->done = true;
        tasks->clear();
    }
    m_taskDone.notify_all();
    // A released waiter still needs the condition variable to wake on; it only has to
    // take the lock and return, so this is no wait for the worker's work.
    m_waitersLeft.wait(lock, [&] { return m_waiters == 0; });
}

UiTaskQueue::~UiTaskQueue()
{
    Close();
}

Backend* UiTaskQueue::Enqueue(std::shared_ptr<Task> task, bool sent)
{
    (sent ? m_sent : m_posted).push_back(std::move(task));
    return m_backend;
}

bool UiTaskQueue::RunAndWait(const std::function<void()>& work)
{
    auto task = std::make_shared<Task>();
    task->work = work;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_backend == nullptr)
        return false;
    Backend* backend = Enqueue(task, true);
    ++m_waiters; // from here on Close waits for this thread to leave
    lock.unlock();
    backend->Wake();
    SpinUntilDone(*task);
    lock.lock();
    m_taskDone.wait(lock, [&] { return task->done.load(); });
    if (--m_waiters == 0)
        m_waitersLeft.notify_all();
    return task->ran;
}

void UiTaskQueue::Post(std::function<void()> work)
{
    PostTask(std::move(work), false);
}

bool UiTaskQueue::PostWhileOpen(std::function<void()> work)
{
    return PostTask(std::move(work), true);
}

bool UiTaskQueue::PostTask(std::function<void()> work, bool onlyWhileOpen)
{
    auto task = std::make_shared<Task>();
    task->work = std::move(work);
    Backend* backend;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (onlyWhileOpen && m_backend == nullptr)
            return false;
        backend = Enqueue(task, false);
    }
    if (backend != nullptr)
        backend->Wake();
    return true;
}

void UiTaskQueue::RunPending()
{
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& tasks = m_sent.empty() ? m_posted : m_sent;
            if (tasks.empty())
                return;
            task = tasks.front();
            tasks.pop_front();
        }
        task->work();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            task->done = true;
            task->ran = true;
        }
        m_taskDone.notify_all();
    }
}

