// Hands a stream of bytes to a consumer that runs on a worker thread of this object:
// the bytes are copied into a small ring of buffers, so the feeding thread pays a copy,
// not the consumer's work. A download's SHA-256 and the publisher's block map of a
// big file use it. Fed by one thread; the worker never outlives the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BesideWorker {
public:
    using Consumer = std::function<void(const unsigned char*, size_t)>;

    // consume runs on the worker only, once Start has returned true.
    explicit BesideWorker(Consumer consume) : m_consume(std::move(consume)) {}
    ~BesideWorker();
    BesideWorker(const BesideWorker&) = delete;
    BesideWorker& operator=(const BesideWorker&) = delete;

    // False when no thread can start (then nothing may be fed); never throws.
    bool Start();
    // Copies data into the ring; waits while the ring is full.
    void Update(const void* data, size_t length);
    // Waits until every byte fed has been consumed; the stream may go on after it.
    void Drain();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        size_t length = 0;
        bool queued = false; // handed to the worker, not yet consumed
    };

    void Queue();
    void Work();

    Consumer m_consume;
    std::vector<Chunk> m_chunks;
    size_t m_filling = 0; // the chunk the feeder copies into
    size_t m_next = 0;    // the chunk the worker consumes next
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker; // last: started after, and joined before, what it reads
};
