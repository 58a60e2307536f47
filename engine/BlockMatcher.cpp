/*
 * Finds which wanted blocks of a block map occur anywhere in a byte stream, rsync style. A rolling
 * weak sum slides one byte at a time, a bit filter built from the wanted blocks' weak sums turns
 * most windows away, and a sorted list of (weak, block) pairs plus the strong hash confirms the
 * rest. Each confirmed block is handed with its window to the found callback once, and a false
 * answer stops matching for good. Feed keeps the unconsumed tail and the current window's state
 * between calls, so a window may span two feeds.
 */
#include "BlockMatcher.h"

#include <algorithm>

namespace {

// Sizes the filter: about this many bits per wanted full block keeps false hits rare.
constexpr uint64_t kFilterBitsPerBlock = 16;
constexpr unsigned kLeastFilterBits = 12;

uint32_t FilterHash(uint32_t weak)
{
    return weak * 0x9E3779B1u; // spreads the sums' low bits over the top ones
}

} // namespace

BlockMatcher::BlockMatcher(const BlockMap& map, std::vector<bool> wanted, Found found)
    : m_map(map), m_wanted(std::move(wanted)), m_found(std::move(found))
{
    // Only full blocks slide; a short last block is fetched.
    m_fullBlocks = map.fileSize / map.blockSize;
    // The filter gets at least 2^12 and at most 2^31 bits; for 1000 full blocks, 16000 bits are
    // needed, so bits stops at 14 (16384), the shift is 18 and the filter has 257 words.
    unsigned bits = kLeastFilterBits;
    while (bits < 31 && (1ull << bits) < m_fullBlocks * kFilterBitsPerBlock)
        ++bits;
    m_filterShift = 32 - bits;
    m_filter.assign((1ull << bits) / 64 + 1, 0);
    for (size_t i = 0; i < m_fullBlocks; ++i) {
        if (!m_wanted[i])
            continue;
        // Only blocks still wanted go into the lookup list and the filter, so unwanted blocks
        // never cost a strong hash.
        m_byWeak.emplace_back(map.weak[i], static_cast<uint32_t>(i));
        const uint32_t h = FilterHash(map.weak[i]) >> m_filterShift;
        m_filter[h / 64] |= 1ull << (h % 64);
    }
    std::sort(m_byWeak.begin(), m_byWeak.end());
}

bool BlockMatcher::Check(const unsigned char* window, bool& matched)
{
    matched = false;
    const uint32_t weak = m_sum.Value();
    const uint32_t h = FilterHash(weak) >> m_filterShift;
    if ((m_filter[h / 64] & (1ull << (h % 64))) == 0)
        return true;
    // Pairs sort by weak sum first, so pairing the sum with 0 lands on the first block with that
    // sum.
    auto it = std::lower_bound(m_byWeak.begin(), m_byWeak.end(), std::make_pair(weak, 0u));
    if (it == m_byWeak.end() || it->first != weak)
        return true;
    const uint64_t strong = m_map.Strong(window, m_map.blockSize);
    // Every block with equal sums is tried, so one window can satisfy several wanted blocks that
    // hold the same bytes.
    for (; it != m_byWeak.end() && it->first == weak; ++it) {
        const size_t block = it->second;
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
    // With nothing left to look for, bytes are dropped and the answer only says whether matching
    // was stopped.
    if (m_stopped || m_byWeak.empty())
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
        // The hot loop: roll on while the filter turns every window away.
        const size_t last = size - block; // the window at last is the furthest complete one
        // Each roll drops the byte leaving at the front and adds the one entering at the back;
        // with a 4-byte block and 10 buffered bytes, last is 6 and the window 6..9 is the furthest
        // one tried.
        while (at < last) {
            m_sum.Roll(bytes[at], bytes[at + block]);
            ++at;
            const uint32_t h = FilterHash(m_sum.Value()) >> m_filterShift;
            if ((m_filter[h / 64] & (1ull << (h % 64))) != 0) {
                m_checked = false;
                break;
            }
        }
        // Still checked means the window at last was turned away, so the next feed must bring the
        // byte that moves it on.
        if (m_checked)
            break; // needs the next byte
    }
    // The window being summed now starts the buffer, which is why its start state survives the
    // next call.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

std::vector<std::pair<uint64_t, uint64_t>> MissingRanges(const BlockMap& map, const std::vector<bool>& wanted,
                                                         size_t maxRanges)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    // Runs of wanted blocks become one range each; blocks not wanted split them.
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
    // maxRanges of 0 is treated as 1. With 1000-byte blocks and ranges [0,1000), [2000,3000),
    // [6000,7000) capped at 2, the 1000-byte gap closes first, leaving [0,3000) and [6000,7000);
    // each pass doubles the gap it closes.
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
