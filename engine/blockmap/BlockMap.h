// A block map: the blocks of one release file, each with a weak rolling checksum and
// a strong hash, so that an updater finds the blocks its old copy already holds (at
// any offset) and fetches only the rest. The publisher's tool writes one beside every
// big file in the same read as its CRC-32; the updater fetches it into memory and
// checks it against the size and SHA-256 of the entry.
//
// Format, version 1, all numbers little-endian:
//   8 bytes  "QUORVMAP"
//   1 byte   version (1)
//   1 byte   strong bytes per block, S (1 to 8): the low bytes of the block's XXH64
//   2 bytes  zero
//   4 bytes  block size B
//   8 bytes  the file's size
//   then per block, in file order: 4 bytes weak checksum (RollingSum), S bytes strong
// The last block may be shorter than B; its sums are over its own bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kBlockMapSuffix = ".quorv-map";
// Files at least this large get a map unless the publisher says otherwise.
constexpr uint64_t kDefaultMapThreshold = 1ull << 20;
constexpr size_t kBlockMapHeaderBytes = 24;
constexpr uint32_t kSmallestBlock = 4096;
constexpr uint32_t kLargestBlock = 128 * 1024;
// The most bytes a map may take, whatever its entry claims: held in memory while it is
// read, and a real map is 0.06 % of its file, so this covers files past 100 GB.
constexpr uint64_t kLargestBlockMap = 64ull << 20;

// The block size for a file: a power of two near its size's square root (as rsync
// picks), so the map grows with the root of the file, not the file.
uint32_t BlockSizeFor(uint64_t fileSize);
// Strong bytes enough that a false match anywhere in a scan of a file this size is
// about one in a million, with the weak checksum counted as half its bits.
unsigned StrongBytesFor(uint64_t fileSize, uint32_t blockSize);

struct BlockMap {
    uint32_t blockSize = 0;
    uint64_t fileSize = 0;
    unsigned strongBytes = 0;
    std::vector<uint32_t> weak;
    std::vector<uint64_t> strong; // already cut to strongBytes

    size_t Blocks() const { return weak.size(); }
    uint64_t BlockStart(size_t block) const { return static_cast<uint64_t>(block) * blockSize; }
    uint32_t BlockLength(size_t block) const;
    // A block's strong hash as the map keeps it.
    uint64_t Strong(const unsigned char* data, size_t length) const;
    // True when data (BlockLength(block) bytes) has the block's sums.
    bool Holds(size_t block, const unsigned char* data) const;
};

// Builds the map of a file from its bytes, fed in order with no gaps.
class BlockMapBuilder {
public:
    explicit BlockMapBuilder(uint64_t fileSize);
    void Update(const unsigned char* data, size_t length);
    // The map's bytes; empty when the bytes fed were not the size given.
    std::string Finish();

private:
    void AddBlock(const unsigned char* data, size_t length);

    BlockMap m_map;
    uint64_t m_fed = 0;
    std::vector<unsigned char> m_partial;
};

// Reads a map that must describe a file of fileSize bytes; false with the reason. Its
// blocks may not be smaller than BlockSizeFor(fileSize), so that what it takes in
// memory grows with the root of the file whatever the map says.
bool ParseBlockMap(const char* bytes, size_t length, uint64_t fileSize, BlockMap& map, std::string& error);
bool ParseBlockMap(const std::string& bytes, uint64_t fileSize, BlockMap& map, std::string& error);
// The most bytes a map of a file this size can take (at most kLargestBlockMap); a
// larger one is refused unread.
uint64_t BlockMapLimit(uint64_t fileSize);
