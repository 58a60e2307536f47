// Work handed to the user-interface thread by other threads. A synchronous call waits
// until its work has run there; it is accepted only while a modal loop runs, and the
// loop's end releases every waiter with its work not run. As on Windows, synchronous
// work runs before any posted work still queued. Posted work waits for the next loop.
// The queue's lock is never held while work runs or a caller waits on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Backend;

class UiTaskQueue {
public:
    // From now on synchronous calls are accepted; backend is woken for each new task.
    void Open(Backend* backend);
    // Drops what is left and releases its waiters; synchronous calls are refused again.
    // Returns once every released waiter has left its wait, so that the queue may go.
    void Close();
    ~UiTaskQueue();

    // Any thread but the user-interface thread. False when the work did not run.
    bool RunAndWait(const std::function<void()>& work);
    // Any thread; runs in the current or the next loop.
    void Post(std::function<void()> work);
    // Any thread; runs in the current loop, false (and dropped) when none runs.
    bool PostWhileOpen(std::function<void()> work);
    // User-interface thread: runs everything queued, in order.
    void RunPending();

private:
    struct Task {
        std::function<void()> work;
        std::atomic<bool> done{false};
        bool ran = false;
    };
    static void SpinUntilDone(const Task& task);
    Backend* Enqueue(std::shared_ptr<Task> task, bool sent);
    bool PostTask(std::function<void()> work, bool onlyWhileOpen);

    std::mutex m_mutex;
    std::condition_variable m_taskDone;
    std::condition_variable m_waitersLeft;
    int m_waiters = 0; // threads inside RunAndWait's wait
    std::deque<std::shared_ptr<Task>> m_sent;   // synchronous calls, first
    std::deque<std::shared_ptr<Task>> m_posted;
    Backend* m_backend = nullptr; // set while open
};
