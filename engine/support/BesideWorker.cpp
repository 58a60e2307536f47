#include "BesideWorker.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kChunkCount = 4;

} // namespace

BesideWorker::~BesideWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

bool BesideWorker::Start()
{
    try {
        m_chunks.resize(kChunkCount);
        for (Chunk& chunk : m_chunks)
            chunk.bytes.resize(kChunkBytes);
        m_worker = std::thread(&BesideWorker::Work, this);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Called from inside a transfer: no exception may leave.
    m_chunks.clear();
    return false;
}

void BesideWorker::Update(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        Chunk& chunk = m_chunks[m_filling];
        const size_t piece = std::min(length, kChunkBytes - chunk.length);
        std::memcpy(chunk.bytes.data() + chunk.length, bytes, piece);
        chunk.length += piece;
        bytes += piece;
        length -= piece;
        if (chunk.length == kChunkBytes)
            Queue();
    }
}

void BesideWorker::Queue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_chunks[m_filling].queued = true;
    m_filling = (m_filling + 1) % m_chunks.size();
    m_changed.notify_all();
    // The ring is full when the next chunk is still waiting for the worker.
    m_changed.wait(lock, [this] { return !m_chunks[m_filling].queued; });
}

void BesideWorker::Drain()
{
    if (!m_worker.joinable())
        return;
    if (m_chunks[m_filling].length > 0)
        Queue();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] {
        return std::none_of(m_chunks.begin(), m_chunks.end(), [](const Chunk& chunk) { return chunk.queued; });
    });
}

void BesideWorker::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_chunks[m_next].queued; });
        if (!m_chunks[m_next].queued)
            return;
        Chunk& chunk = m_chunks[m_next];
        lock.unlock();
        m_consume(chunk.bytes.data(), chunk.length);
        lock.lock();
        chunk.length = 0;
        chunk.queued = false;
        m_next = (m_next + 1) % m_chunks.size();
        m_changed.notify_all();
    }
}
