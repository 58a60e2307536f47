#include "DownloadSink.h"

#include <algorithm>
#include <new>
#include <vector>

DownloadSink::DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, FileDigest::Sha256Mode sha256)
    : m_file(file), m_limit(limit), m_sha256(sha256 != FileDigest::Sha256Mode::None),
      // The helpers feed its parts, so its SHA-256 is its own, never a third thread's.
      m_digest(m_sha256 ? FileDigest::Sha256Mode::InPlace : FileDigest::Sha256Mode::None)
{
}

bool DownloadSink::CountLeftover()
{
    if (m_file == nullptr)
        return false;
    m_leftover = m_file->LeftoverBytes();
    return m_file->ReadLeftover([this](const unsigned char* data, size_t length) { Take(data, length); });
}

size_t DownloadSink::operator()(char* data, size_t length)
{
    // Cut at once: not one byte past the size is written.
    if (m_limit && length > *m_limit - std::min(*m_limit, m_taken)) {
        m_stop = SinkStop::TooLarge;
        return 0;
    }
    if (!m_writeRefused.load(std::memory_order_relaxed))
        Take(reinterpret_cast<const unsigned char*>(data), length);
    if (m_writeRefused.load(std::memory_order_relaxed)) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    }
    return length;
}

void DownloadSink::Take(const unsigned char* data, size_t length)
{
    if (m_beside == nullptr && !m_inPlace && (m_file != nullptr || m_sha256) && m_taken + length > kBesideWorthBytes)
        StartHelpers();
    m_taken += length;
    if (m_beside != nullptr) {
        m_beside->Update(data, length);
        return;
    }
    WriteAndCount(data, length);
    m_digest.UpdateSha256(data, length);
}

void DownloadSink::StartHelpers()
{
    // Called from inside the transfer: no exception may leave; without helpers the
    // work goes on in place.
    try {
        std::vector<BesideWorker::Consumer> helpers;
        helpers.emplace_back([this](const unsigned char* data, size_t length) { WriteAndCount(data, length); });
        if (m_sha256)
            helpers.emplace_back([this](const unsigned char* data, size_t length) { m_digest.UpdateSha256(data, length); });
        m_beside = std::make_unique<BesideWorker>(std::move(helpers));
    } catch (const std::bad_alloc&) {
        m_inPlace = true;
        return;
    }
    if (!m_beside->Start()) {
        m_beside.reset();
        m_inPlace = true;
    }
}

void DownloadSink::WriteAndCount(const unsigned char* data, size_t length)
{
    const uint64_t onDisk = std::min<uint64_t>(length, m_leftover - std::min(m_leftover, m_seen));
    m_seen += length;
    m_digest.UpdateCrc(data, length);
    // After a refusal every later Write fails too, and Commit says why.
    if (m_file != nullptr && length > onDisk
        && !m_file->Write(reinterpret_cast<const char*>(data) + onDisk, length - static_cast<size_t>(onDisk)))
        m_writeRefused.store(true, std::memory_order_relaxed);
}

void DownloadSink::Finish()
{
    if (m_beside == nullptr)
        return;
    m_beside->Drain();
    m_beside.reset();
}

const FileDigest& DownloadSink::Digest()
{
    Finish();
    return m_digest;
}
