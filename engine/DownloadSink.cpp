/*
 * Sums a download attempt's byte count, CRC-32 and optional SHA-256: first over a continued file's
 * leftover in CountLeftover, then over each body chunk operator() receives, writing it to the
 * ReplacementFile when there is one.
 */
#include "DownloadSink.h"

#include <algorithm>

#include "Crc32.h"

DownloadSink::DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, bool withSha256)
    : m_file(file), m_limit(limit), m_sha256(withSha256 ? std::make_unique<BackgroundSha256>() : nullptr)
{
    Crc32Init(m_crc);
}

bool DownloadSink::CountLeftover()
{
    return m_file != nullptr && m_file->ReadLeftover([this](const unsigned char* data, size_t length) {
        Crc32Update(m_crc, data, length);
        if (m_sha256)
            m_sha256->Update(data, length);
        m_bytes += length;
    });
}

size_t DownloadSink::operator()(char* data, size_t length)
{
    // Cut at once: not one byte past the size is written.
    if (m_limit && length > *m_limit - std::min(*m_limit, m_bytes)) {
        m_stop = Stop::TooLarge;
        return 0;
    }
    if (m_file != nullptr && !m_file->Write(data, length)) {
        m_stop = Stop::WriteFailed;
        return 0;
    }
    // The CRC and SHA-256 see only bytes that were written, so they match the file on disk.
    Crc32Update(m_crc, data, length);
    if (m_sha256)
        m_sha256->Update(data, length);
    m_bytes += length;
    return length;
}

uint32_t DownloadSink::Crc() const
{
    uint32_t crc = m_crc;
    // A copy is finished, so counting can go on after this call.
    Crc32Final(crc);
    return crc;
}

std::string DownloadSink::Sha256Hex() const
{
    return m_sha256 ? m_sha256->Hex() : std::string();
}
