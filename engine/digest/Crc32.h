// The standard CRC-32 (reflected polynomial 0xEDB88320, as zlib and PNG use it)
// over a register that the caller holds; no state is kept here.
#pragma once

#include <cstddef>
#include <cstdint>

void Crc32Init(uint32_t& crc);
void Crc32Update(uint32_t& crc, const void* data, size_t length);
void Crc32Final(uint32_t& crc);

// The finished CRC of two runs of bytes one after the other, from their finished CRCs
// and the second's length: pieces of a file read at once are put together with it.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

// The byte-wise, table-driven form: the reference the fast path is tested against.
const uint32_t* Crc32Table();
void Crc32UpdateTable(uint32_t& crc, const void* data, size_t length);
