/*
 * Writes and reads the binary block map. BlockSizeFor and StrongBytesFor derive the block size and
 * strong hash length from the file size alone, so the builder and the parser agree on them.
 * BlockMapBuilder takes the file's bytes in pieces, cuts them into blocks and records each block's
 * RollingSum value and its XXH64 masked to the strong length; Finish lays out the 24-byte header
 * and the per-block records. ParseBlockMap checks a received map against the expected file size
 * before filling a BlockMap, whose Holds compares a block's bytes with both sums.
 */
#include "BlockMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RollingSum.h"
#include "Xxh64.h"

namespace {

constexpr char kMagic[] = "QUORVMAP";
constexpr size_t kMagicBytes = 8;
constexpr unsigned kVersion = 1;
constexpr size_t kWeakBytes = 4;
constexpr unsigned kLeastStrong = 4;
constexpr unsigned kMostStrong = 8;
// log2 of the false matches a scan may meet: one in about a million.
constexpr double kSafetyBits = 20;
// The weak checksum filters, but its sums are not spread like a hash's.
constexpr double kWeakBitsCounted = 16;

void PutLittle(std::string& out, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLittle(const unsigned char* p, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

uint64_t StrongMask(unsigned bytes)
{
    // Eight bytes keep the whole hash, since a shift by 64 is not defined; 4 bytes give a mask of
    // 0xFFFFFFFF.
    return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
}

// Without a sum that could wrap: a manifest may claim any size up to 2^64 - 1.
uint64_t BlockCount(uint64_t fileSize, uint32_t blockSize)
{
    // 10000 bytes in blocks of 4096 give 2 full blocks plus 1 for the 1808 left over: 3.
    return fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0);
}

} // namespace

uint32_t BlockSizeFor(uint64_t fileSize)
{
    uint32_t size = kSmallestBlock;
    const double root = std::sqrt(static_cast<double>(fileSize));
    // Doubles while the doubled size still fits under the root: for 1 GiB the root is 32768, so
    // 4096 climbs to 32768 and stops; for 1 MiB (root 1024) it stays at 4096.
    while (size < kLargestBlock && static_cast<double>(size) * 2 <= root)
        size *= 2;
    return size;
}

unsigned StrongBytesFor(uint64_t fileSize, uint32_t blockSize)
{
    const double blocks = static_cast<double>(std::max<uint64_t>(1, BlockCount(fileSize, blockSize)));
    // For 1 GiB in blocks of 32768 (2^15 blocks): 30 + 15 + 20 - 16 = 49 bits, so 7 bytes; for 1
    // MiB in blocks of 4096: 20 + 8 + 4 = 32 bits, 4 bytes. An empty file counts as 1 block of a
    // 2-byte file and gets the least, 4.
    const double bits = std::log2(std::max(2.0, static_cast<double>(fileSize))) + std::log2(blocks) + kSafetyBits
                        - kWeakBitsCounted;
    const unsigned bytes = static_cast<unsigned>(std::ceil(bits / 8));
    return std::min(kMostStrong, std::max(kLeastStrong, bytes));
}

uint32_t BlockMap::BlockLength(size_t block) const
{
    // Only the last block is short: with 10000 bytes in blocks of 4096, block 2 starts at 8192 and
    // holds 1808.
    return static_cast<uint32_t>(std::min<uint64_t>(blockSize, fileSize - BlockStart(block)));
}

uint64_t BlockMap::Strong(const unsigned char* data, size_t length) const
{
    return Xxh64(data, length) & StrongMask(strongBytes);
}

bool BlockMap::Holds(size_t block, const unsigned char* data) const
{
    const uint32_t length = BlockLength(block);
    RollingSum sum;
    sum.Start(data, length);
    return sum.Value() == weak[block] && Strong(data, length) == strong[block];
}

BlockMapBuilder::BlockMapBuilder(uint64_t fileSize)
{
    m_map.fileSize = fileSize;
    m_map.blockSize = BlockSizeFor(fileSize);
    m_map.strongBytes = StrongBytesFor(fileSize, m_map.blockSize);
    const uint64_t blocks = BlockCount(fileSize, m_map.blockSize);
    m_map.weak.reserve(blocks);
    m_map.strong.reserve(blocks);
}

void BlockMapBuilder::AddBlock(const unsigned char* data, size_t length)
{
    RollingSum sum;
    sum.Start(data, length);
    m_map.weak.push_back(sum.Value());
    m_map.strong.push_back(m_map.Strong(data, length));
}

void BlockMapBuilder::Update(const unsigned char* data, size_t length)
{
    m_fed += length;
    const size_t block = m_map.blockSize;
    // m_partial carries a block's start across calls: with blocks of 4096, feeding 5000 then 3192
    // adds one block and keeps 904, then tops those up to 4096 and adds a second.
    if (!m_partial.empty()) {
        const size_t take = std::min(length, block - m_partial.size());
        m_partial.insert(m_partial.end(), data, data + take);
        data += take;
        length -= take;
        if (m_partial.size() < block)
            return;
        AddBlock(m_partial.data(), block);
        m_partial.clear();
    }
    for (; length >= block; data += block, length -= block)
        AddBlock(data, block);
    m_partial.assign(data, data + length);
}

std::string BlockMapBuilder::Finish()
{
    // A count that differs from the size given yields no map, as its blocks would not describe
    // that file.
    if (m_fed != m_map.fileSize)
        return std::string();
    if (!m_partial.empty())
        AddBlock(m_partial.data(), m_partial.size());
    m_partial.clear();
    std::string out(kMagic, kMagicBytes);
    out += static_cast<char>(kVersion);
    out += static_cast<char>(m_map.strongBytes);
    PutLittle(out, 0, 2);
    PutLittle(out, m_map.blockSize, 4);
    PutLittle(out, m_map.fileSize, 8);
    out.reserve(out.size() + m_map.Blocks() * (kWeakBytes + m_map.strongBytes));
    for (size_t i = 0; i < m_map.Blocks(); ++i) {
        PutLittle(out, m_map.weak[i], kWeakBytes);
        PutLittle(out, m_map.strong[i], m_map.strongBytes);
    }
    return out;
}

uint64_t BlockMapLimit(uint64_t fileSize)
{
    // At most 2^52 blocks of 12 bytes: the product cannot wrap.
    const uint64_t limit = kBlockMapHeaderBytes + BlockCount(fileSize, BlockSizeFor(fileSize)) * (kWeakBytes + kMostStrong);
    return std::min(limit, kLargestBlockMap);
}

bool ParseBlockMap(const std::string& bytes, uint64_t fileSize, BlockMap& map, std::string& error)
{
    return ParseBlockMap(bytes.data(), bytes.size(), fileSize, map, error);
}

bool ParseBlockMap(const char* bytes, size_t length, uint64_t fileSize, BlockMap& map, std::string& error)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (length < kBlockMapHeaderBytes || std::memcmp(p, kMagic, kMagicBytes) != 0) {
        error = "not a block map";
        return false;
    }
    if (p[8] != kVersion) {
        error = "a block map of version " + std::to_string(p[8]) + ", which this updater does not read";
        return false;
    }
    map.strongBytes = p[9];
    map.blockSize = static_cast<uint32_t>(GetLittle(p + 12, 4));
    map.fileSize = GetLittle(p + 16, 8);
    // Blocks no smaller than BlockSizeFor(fileSize) bound the count by the file's root; that floor
    // is at least 4096, which also keeps BlockCount from dividing by zero.
    if (map.strongBytes < 1 || map.strongBytes > kMostStrong || map.blockSize < BlockSizeFor(fileSize)
        || map.blockSize > kLargestBlock * 8) {
        error = "a block map with a block size or hash length out of bounds";
        return false;
    }
    if (map.fileSize != fileSize) {
        error = "a block map of a file of " + std::to_string(map.fileSize) + " bytes, not " + std::to_string(fileSize);
        return false;
    }
    const uint64_t blocks = BlockCount(fileSize, map.blockSize);
    const size_t record = kWeakBytes + map.strongBytes;
    // Compared by division, so the claimed count is never multiplied: the bytes after the header
    // must be exactly one record per block.
    if ((length - kBlockMapHeaderBytes) / record != blocks || (length - kBlockMapHeaderBytes) % record != 0) {
        error = "a block map whose length does not fit its blocks";
        return false;
    }
    map.weak.resize(blocks);
    map.strong.resize(blocks);
    p += kBlockMapHeaderBytes;
    for (size_t i = 0; i < blocks; ++i, p += record) {
        map.weak[i] = static_cast<uint32_t>(GetLittle(p, kWeakBytes));
        map.strong[i] = GetLittle(p + kWeakBytes, map.strongBytes);
    }
    return true;
}
