// SHA-256 of a download, computed beside the transfer: the first MiB is hashed in
// place, then the bytes are copied into a small ring of buffers that a worker thread
// of this object hashes, so a large file costs the transfer a copy, not the hash.
// Fed and read by one thread (the one that runs the transfer); the worker never
// outlives the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sha256.h"

class BackgroundSha256 {
public:
    BackgroundSha256() = default;
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void Update(const void* data, size_t length);
    // Waits until every byte fed is hashed; the stream may go on after it.
    std::string Hex();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        size_t length = 0;
        bool queued = false; // handed to the worker, not yet hashed
    };

    bool StartWorker();
    void Queue();
    void Work();

    Sha256 m_sha256; // the caller's alone until the worker starts, then the worker's
    uint64_t m_fed = 0;
    bool m_inPlace = false;      // the worker could not start
    std::vector<Chunk> m_chunks; // empty until the worker starts
    size_t m_filling = 0;        // the chunk the caller copies into
    size_t m_next = 0;           // the chunk the worker hashes next
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker; // last: started after, and joined before, what it reads
};
