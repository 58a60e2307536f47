// XXH64, a fast 64-bit hash of non-adversarial data: the strong hash of a block map's
// blocks. Collisions only cost a fallback, since every result is checked whole.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t Xxh64(const void* data, size_t length, uint64_t seed = 0);
