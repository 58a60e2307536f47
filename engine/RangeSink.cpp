/*
 * Writes one requested byte range of a download into a replacement file at the file's own offsets.
 * It stops with a reason when the server answers without partial content or sends more than the
 * range holds.
 */
#include "RangeSink.h"

namespace {

constexpr long kPartialContent = 206;

} // namespace

RangeSink::RangeSink(ReplacementFile& file, TransferHandle& handle, uint64_t start, uint64_t end)
    : m_file(file), m_handle(handle), m_start(start), m_end(end), m_at(start)
{
}

size_t RangeSink::operator()(char* data, size_t length)
{
    // Only the first call checks the status, since m_at equals m_start only before any byte is
    // written. m_stop records why 0 was returned.
    if (m_at == m_start && m_handle.ResponseCode() != kPartialContent) {
        m_stop = SinkStop::RangeIgnored;
        return 0;
    }
    // m_end is exclusive: for start 100 and end 200, at most 100 bytes are accepted in all.
    if (length > m_end - m_at) {
        m_stop = SinkStop::RangeIgnored;
        return 0;
    }
    if (!m_file.WriteAt(m_at, data, length)) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    }
    m_at += length;
    return length;
}
