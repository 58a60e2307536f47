#include "BlockMatcher.h"

#include <algorithm>

namespace {

// A window passes the filter about once in this many when nothing matches: few enough
// that the table behind it costs little against the roll itself.
constexpr uint64_t kFilterBitsPerBlock = 64;
constexpr unsigned kLeastFilterBits = 12;
constexpr unsigned kMostFilterBits = 28;

uint32_t FilterHash(uint32_t weak)
{
    return weak * 0x9E3779B1u; // spreads the sums' low bits over the top ones
}

} // namespace

BlockMatcher::BlockMatcher(const BlockMap& map, std::vector<bool> wanted, Found found)
    : m_map(map), m_wanted(std::move(wanted)), m_found(std::move(found))
{
    // Only full blocks slide; a short last block is fetched. Counted from the map's own
    // blocks, never from the size it claims: the table below is sized by them.
    m_fullBlocks = std::min<uint64_t>(map.Blocks(), map.fileSize / map.blockSize);
    unsigned bits = kLeastFilterBits;
    while (bits < kMostFilterBits && (1ull << bits) < m_fullBlocks * kFilterBitsPerBlock)
        ++bits;
    m_filterShift = 32 - bits;
    m_filter.assign((1ull << bits) / 64 + 1, 0);
    // The table: open addressing, at most half full, probed on from the weak value's slot.
    unsigned tableBits = 1;
    while ((1ull << tableBits) < 2 * m_fullBlocks)
        ++tableBits;
    m_tableShift = 32 - tableBits;
    m_table.assign(1ull << tableBits, Slot{});
    for (size_t i = 0; i < m_fullBlocks; ++i) {
        if (!m_wanted[i])
            continue;
        ++m_lookedFor;
        const uint32_t hash = FilterHash(map.weak[i]);
        const uint32_t h = hash >> m_filterShift;
        m_filter[h / 64] |= 1ull << (h % 64);
        size_t slot = hash >> m_tableShift;
        while (m_table[slot].block != 0)
            slot = (slot + 1) & (m_table.size() - 1);
        m_table[slot] = Slot{map.weak[i], static_cast<uint32_t>(i + 1)};
    }
}

bool BlockMatcher::Check(const unsigned char* window, bool& matched)
{
    matched = false;
    const uint32_t weak = m_sum.Value();
    const uint32_t h = FilterHash(weak) >> m_filterShift;
    if ((m_filter[h / 64] & (1ull << (h % 64))) == 0)
        return true;
    bool hashed = false;
    uint64_t strong = 0;
    for (size_t slot = FilterHash(weak) >> m_tableShift; m_table[slot].block != 0;
         slot = (slot + 1) & (m_table.size() - 1)) {
        if (m_table[slot].weak != weak)
            continue;
        const size_t block = m_table[slot].block - 1;
        if (!hashed) {
            strong = m_map.Strong(window, m_map.blockSize);
            hashed = true;
        }
        if (m_map.strong[block] != strong)
            continue;
        matched = true;
        if (!m_wanted[block])
            continue; // the same bytes as a block found before
        m_wanted[block] = false;
        m_foundBytes += m_map.blockSize;
        if (!m_found(block, window))
            return false;
    }
    return true;
}

bool BlockMatcher::Feed(const unsigned char* data, size_t length)
{
    if (m_stopped || m_lookedFor == 0)
        return !m_stopped;
    const size_t block = m_map.blockSize;
    m_buffer.insert(m_buffer.end(), data, data + length);
    const unsigned char* bytes = m_buffer.data();
    const size_t size = m_buffer.size();
    size_t at = 0;
    for (;;) {
        if (!m_summed) {
            if (at + block > size)
                break;
            m_sum.Start(bytes + at, block);
            m_summed = true;
            m_checked = false;
        }
        if (!m_checked) {
            bool matched = false;
            if (!Check(bytes + at, matched)) {
                m_stopped = true;
                return false;
            }
            m_checked = true;
            if (matched) {
                // rsync's step: a block found is not looked into again.
                at += block;
                m_summed = false;
                continue;
            }
        }
        // The hot loop: roll on while the filter turns every window away. The sums are
        // a local copy, so that they stay in registers (the bytes may alias anything).
        const size_t last = size - block; // the window at last is the furthest complete one
        RollingSum sum = m_sum;
        const uint64_t* filter = m_filter.data();
        const unsigned shift = m_filterShift;
        while (at < last) {
            sum.Roll(bytes[at], bytes[at + block]);
            ++at;
            const uint32_t h = FilterHash(sum.Value()) >> shift;
            if ((filter[h / 64] & (1ull << (h % 64))) != 0) {
                m_checked = false;
                break;
            }
        }
        m_sum = sum;
        if (m_checked)
            break; // needs the next byte
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

std::vector<std::pair<uint64_t, uint64_t>> MissingRanges(const BlockMap& map, const std::vector<bool>& wanted,
                                                         size_t maxRanges)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (size_t i = 0; i < map.Blocks(); ++i) {
        if (!wanted[i])
            continue;
        const uint64_t start = map.BlockStart(i), end = start + map.BlockLength(i);
        if (!ranges.empty() && ranges.back().second == start)
            ranges.back().second = end;
        else
            ranges.emplace_back(start, end);
    }
    // Too many requests cost more than the few blocks between them: close the gaps
    // from the smallest up until few enough are left.
    uint64_t gap = map.blockSize;
    while (ranges.size() > std::max<size_t>(1, maxRanges)) {
        std::vector<std::pair<uint64_t, uint64_t>> merged;
        for (const auto& range : ranges) {
            if (!merged.empty() && range.first - merged.back().second <= gap)
                merged.back().second = range.second;
            else
                merged.push_back(range);
        }
        ranges.swap(merged);
        gap *= 2;
    }
    return ranges;
}
