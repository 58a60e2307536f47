#include "DownloadSink.h"

#include <algorithm>

DownloadSink::DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, FileDigest::Sha256Mode sha256)
    : m_file(file), m_limit(limit), m_digest(sha256)
{
}

bool DownloadSink::CountLeftover()
{
    return m_file != nullptr
           && m_file->ReadLeftover([this](const unsigned char* data, size_t length) { m_digest.Update(data, length); });
}

size_t DownloadSink::operator()(char* data, size_t length)
{
    // Cut at once: not one byte past the size is written.
    if (m_limit && length > *m_limit - std::min(*m_limit, m_digest.Bytes())) {
        m_stop = SinkStop::TooLarge;
        return 0;
    }
    if (m_file != nullptr && !m_file->Write(data, length)) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    }
    m_digest.Update(data, length);
    return length;
}
