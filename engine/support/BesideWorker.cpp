#include "BesideWorker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// Small chunks keep each hand-off's wait short; many of them let the feeder run ahead
// while a consumer is held up (on a busy machine the slowest is often not running).
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kChunkCount = 32;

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
        m_filling = std::make_unique<Chunk>(kChunkBytes);
        m_chunks = 1;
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
    m_filling.reset();
    return false;
}

void BesideWorker::Update(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const size_t piece = std::min(length, kChunkBytes - m_filling->length);
        std::memcpy(m_filling->bytes.get() + m_filling->length, bytes, piece);
        m_filling->length += piece;
        bytes += piece;
        length -= piece;
        if (m_filling->length == kChunkBytes)
            Queue();
    }
}

uint64_t BesideWorker::ConsumedByAll() const
{
    return *std::min_element(m_consumed.begin(), m_consumed.end());
}

void BesideWorker::Release()
{
    for (const uint64_t done = ConsumedByAll(); m_front < done; ++m_front) {
        m_free.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
}

void BesideWorker::Queue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(m_filling));
    ++m_queued;
    m_fed.notify_all();
    for (;;) {
        Release();
        if (!m_free.empty()) {
            m_filling = std::move(m_free.back());
            m_free.pop_back();
            break;
        }
        if (m_chunks < kChunkCount) {
            // Without the memory for one more, the feeder waits for one to come free.
            try {
                m_filling = std::make_unique<Chunk>(kChunkBytes);
                ++m_chunks;
                break;
            } catch (const std::bad_alloc&) {
            }
        }
        m_consumedMore.wait(lock);
    }
    m_filling->length = 0;
}

void BesideWorker::Drain()
{
    if (m_workers.empty())
        return;
    if (m_filling->length > 0)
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
        const Chunk& chunk = *m_queue[consumed - m_front];
        lock.unlock();
        m_consumers[consumer](chunk.bytes.get(), chunk.length);
        lock.lock();
        // Only the slowest consumer frees a chunk: a faster one wakes no one.
        if (++consumed == ConsumedByAll())
            m_consumedMore.notify_one();
    }
}
