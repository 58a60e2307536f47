// Hands a stream of bytes to consumers that each run on a worker thread of their own:
// the bytes are copied once into buffers that every consumer reads, so the feeding
// thread pays a copy, not the consumers' work. A download's write and digests, the
// background SHA-256 and the publisher's block map of a big file use it. Buffers are
// taken as the consumers fall behind, up to a bound, and reused once all have read
// them. Fed by one thread; the workers never outlive the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Below this many bytes a stream is worked in place: a thread would cost more than it saves.
constexpr uint64_t kBesideWorthBytes = 1024 * 1024;

class BesideWorker {
public:
    using Consumer = std::function<void(const unsigned char*, size_t)>;

    // Each consumer runs on its own worker only, once Start has returned true, and sees
    // every byte in order; the consumers of one piece run at once.
    explicit BesideWorker(std::vector<Consumer> consumers) : m_consumers(std::move(consumers)) {}
    explicit BesideWorker(Consumer consume) : BesideWorker(std::vector<Consumer>{std::move(consume)}) {}
    ~BesideWorker();
    BesideWorker(const BesideWorker&) = delete;
    BesideWorker& operator=(const BesideWorker&) = delete;

    // False when the threads cannot start (then nothing may be fed); never throws.
    bool Start();
    // Copies data into the buffers; waits while all are taken and the consumers behind.
    void Update(const void* data, size_t length);
    // Waits until every byte fed has been consumed by every consumer; the stream may go
    // on after it.
    void Drain();

private:
    struct Chunk {
        explicit Chunk(size_t size) : bytes(new unsigned char[size]) {} // left uninitialised
        std::unique_ptr<unsigned char[]> bytes;
        size_t length = 0;
    };

    void Queue();
    // The chunks every consumer is done with; under m_mutex.
    uint64_t ConsumedByAll() const;
    // Moves the chunks every consumer is done with to m_free; under m_mutex.
    void Release();
    void Work(size_t consumer);
    void Stop();

    std::vector<Consumer> m_consumers;
    std::unique_ptr<Chunk> m_filling; // the feeder's alone
    // Under m_mutex: the chunks handed over and not yet read by all, oldest first (the
    // first is chunk m_front of the stream), and those free for the feeder.
    std::deque<std::unique_ptr<Chunk>> m_queue;
    std::vector<std::unique_ptr<Chunk>> m_free;
    size_t m_chunks = 0;              // made so far, of kChunkCount at most
    uint64_t m_front = 0;
    uint64_t m_queued = 0;            // chunks handed to the workers
    std::vector<uint64_t> m_consumed; // per consumer, the chunks it is done with
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_fed;          // the workers wait for a chunk
    std::condition_variable m_consumedMore; // the feeder waits for a free chunk, or the end
    std::vector<std::thread> m_workers; // last: started after, and joined before, what they read
};
