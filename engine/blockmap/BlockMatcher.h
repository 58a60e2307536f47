// Finds the blocks of a block map in another file (the old local copy), at any offset,
// the way rsync's receiver of checksums does: a weak rolling checksum at every byte,
// a filter of the map's weak values, and the strong hash only where both agree. Each
// block found is handed over with its bytes as soon as it is seen, so nothing of the
// old file is kept. Memory grows with the map, never with either file. Fed and read
// by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "BlockMap.h"
#include "RollingSum.h"

class BlockMatcher {
public:
    // found(block, bytes) gets each wanted block once; answering false stops the scan.
    using Found = std::function<bool(size_t block, const unsigned char* data)>;
    // Blocks for which wanted is false are not looked for (they are there already).
    BlockMatcher(const BlockMap& map, std::vector<bool> wanted, Found found);

    // The old file's bytes in order; false once found answered false.
    bool Feed(const unsigned char* data, size_t length);

    // Which blocks are still missing after the scan.
    const std::vector<bool>& Wanted() const { return m_wanted; }
    uint64_t FoundBytes() const { return m_foundBytes; }

private:
    bool Check(const unsigned char* window, bool& matched);

    const BlockMap& m_map;
    std::vector<bool> m_wanted;
    Found m_found;
    // The full blocks looked for by weak value (block + 1, 0 for an empty slot); a bit
    // per hash of a weak value turns most windows away before the table is read.
    struct Slot {
        uint32_t weak = 0;
        uint32_t block = 0;
    };
    std::vector<Slot> m_table;
    unsigned m_tableShift = 0;
    size_t m_lookedFor = 0;
    std::vector<uint64_t> m_filter;
    unsigned m_filterShift = 0;
    size_t m_fullBlocks = 0;
    std::vector<unsigned char> m_buffer; // the window and what follows it
    RollingSum m_sum;
    bool m_summed = false;
    bool m_checked = false;
    uint64_t m_foundBytes = 0;
    bool m_stopped = false;
};

// Byte ranges [start, end) of the file still to fetch: the wanted blocks from start on,
// neighbours merged, and at most maxRanges of them (the smallest gaps closed first).
std::vector<std::pair<uint64_t, uint64_t>> MissingRanges(const BlockMap& map, const std::vector<bool>& wanted,
                                                         size_t maxRanges);
