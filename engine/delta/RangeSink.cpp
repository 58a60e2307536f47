/*
 * Acts as the write callback of one HTTP range transfer, writing its body into the replacement
 * file at the range's offset. On the first bytes it checks the response status and Content-Range
 * against the range asked for. A plain 200 with no Content-Range may instead be taken as the whole
 * file, but only when whole bodies are allowed and no block map is given. With a map, bytes gather
 * into whole blocks, and each block is checked against the map before it is written. Returning 0
 * with a stop reason set ends the transfer.
 */
#include "RangeSink.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long kOk = 200;
constexpr long kPartialContent = 206;
constexpr const char* kRangeUnit = "bytes ";

// Reads decimal digits at text into value; false when there are none or they pass 2^64.
bool ReadNumber(const char*& text, uint64_t& value)
{
    if (*text < '0' || *text > '9')
        return false;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Catches overflow before value * 10 + digit. Example: with value 1844674407370955161 and
        // digit 6, the bound (UINT64_MAX - 6) / 10 is 1844674407370955160, so the value is
        // refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

bool ContentRangeIs(const std::string& value, uint64_t start, uint64_t end, uint64_t fileSize)
{
    const char* text = value.c_str();
    if (std::strncmp(text, kRangeUnit, std::strlen(kRangeUnit)) != 0)
        return false;
    text += std::strlen(kRangeUnit);
    uint64_t first = 0, last = 0, total = 0;
    if (!ReadNumber(text, first) || *text++ != '-' || !ReadNumber(text, last) || *text++ != '/')
        return false;
    // An unknown total written as "*" is accepted.
    if (*text == '*')
        ++text;
    else if (!ReadNumber(text, total) || total != fileSize)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    // end is exclusive: a range of 100 to 200 on a 5000-byte file matches "bytes 100-199/5000",
    // with trailing blanks allowed.
    return *text == '\0' && end > start && first == start && last == end - 1;
}

RangeSink::RangeSink(ReplacementFile& file, TransferHandle& handle, uint64_t start, uint64_t end, uint64_t fileSize,
                     const BlockMap* map)
    : m_file(file), m_handle(handle), m_start(start), m_end(end), m_at(start), m_fileSize(fileSize), m_map(map)
{
}

size_t RangeSink::operator()(char* data, size_t length)
{
    // Runs only before any byte is taken.
    if (m_at == m_start && m_block.empty() && !m_tookWhole) {
        const long code = m_handle.ResponseCode();
        const std::string contentRange = m_handle.ResponseHeader("Content-Range");
        if (m_mayTakeWhole && m_map == nullptr && code == kOk && contentRange.empty()) {
            m_tookWhole = true;
            // The window becomes the whole file, so the body lands from offset 0.
            m_start = m_at = 0;
            m_end = m_fileSize;
        } else if (code != kPartialContent || !ContentRangeIs(contentRange, m_start, m_end, m_fileSize)) {
            // Bytes of another part never reach the file.
            m_stop = SinkStop::RangeIgnored;
            return 0;
        }
    }
    // Counts the bytes held in m_block too. Example: a window of 4096 from m_at with 1000 held
    // leaves 3096, so 3200 more is refused.
    if (length > m_end - m_at - m_block.size()) {
        m_stop = SinkStop::RangeIgnored;
        return 0;
    }
    if (m_map != nullptr)
        return Checked(data, length);
    if (!m_file.WriteAt(m_at, data, length)) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    }
    m_at += length;
    return length;
}

size_t RangeSink::Checked(const char* data, size_t length)
{
    for (size_t left = length; left > 0;) {
        // m_at moves only by whole blocks, so it marks the start of the block being gathered.
        const size_t block = static_cast<size_t>(m_at / m_map->blockSize);
        const size_t blockLength = m_map->BlockLength(block);
        const size_t take = std::min(left, blockLength - m_block.size());
        m_block.insert(m_block.end(), data, data + take);
        data += take;
        left -= take;
        // A part block is kept for the next call, and its bytes still count as taken.
        if (m_block.size() < blockLength)
            break;
        if (!m_map->Holds(block, m_block.data())) {
            m_blockFailed = true;
            m_stop = SinkStop::RangeIgnored;
            return 0;
        }
        if (!m_file.WriteAt(m_at, reinterpret_cast<const char*>(m_block.data()), blockLength)) {
            m_stop = SinkStop::WriteFailed;
            return 0;
        }
        m_at += blockLength;
        m_block.clear();
    }
    return length;
}
