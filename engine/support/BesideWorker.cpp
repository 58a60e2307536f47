#include "BesideWorker.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// Many small pieces keep the ring's hand-offs cheap while a big one is waited for.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kChunkCount = 8;

} // namespace

BesideWorker::~BesideWorker()
{
    Stop();
}

void BesideWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_fed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool BesideWorker::Start()
{
    try {
        m_chunks.resize(kChunkCount);
        for (Chunk& chunk : m_chunks)
            chunk.bytes.resize(kChunkBytes);
        m_consumed.assign(m_consumers.size(), 0);
        m_workers.reserve(m_consumers.size());
        for (size_t i = 0; i < m_consumers.size(); ++i)
            m_workers.emplace_back(&BesideWorker::Work, this, i);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Called from inside a transfer: no exception may leave, and no worker that started
    // may be left waiting.
    Stop();
    m_chunks.clear();
    return false;
}

void BesideWorker::Update(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        Chunk& chunk = m_chunks[m_queued % m_chunks.size()];
        const size_t piece = std::min(length, kChunkBytes - chunk.length);
        std::memcpy(chunk.bytes.data() + chunk.length, bytes, piece);
        chunk.length += piece;
        bytes += piece;
        length -= piece;
        if (chunk.length == kChunkBytes)
            Queue();
    }
}

uint64_t BesideWorker::ConsumedByAll() const
{
    return *std::min_element(m_consumed.begin(), m_consumed.end());
}

void BesideWorker::Queue()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_queued;
        m_fed.notify_all();
        // The ring is full while the next chunk is still being read by some consumer.
        m_consumedMore.wait(lock, [this] { return m_queued - ConsumedByAll() < m_chunks.size(); });
    }
    m_chunks[m_queued % m_chunks.size()].length = 0;
}

void BesideWorker::Drain()
{
    if (m_workers.empty())
        return;
    if (m_chunks[m_queued % m_chunks.size()].length > 0)
        Queue();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_consumedMore.wait(lock, [this] { return ConsumedByAll() == m_queued; });
}

void BesideWorker::Work(size_t consumer)
{
    uint64_t& consumed = m_consumed[consumer];
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_fed.wait(lock, [this, &consumed] { return m_stopping || consumed < m_queued; });
        if (consumed == m_queued)
            return;
        const Chunk& chunk = m_chunks[consumed % m_chunks.size()];
        lock.unlock();
        m_consumers[consumer](chunk.bytes.data(), chunk.length);
        lock.lock();
        // Only the slowest consumer frees a chunk: a faster one wakes no one.
        if (++consumed == ConsumedByAll())
            m_consumedMore.notify_one();
    }
}
