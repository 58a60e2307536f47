/*
 * Forwards data, length and seed unchanged to the xxHash library's XXH64.
 */
#include "Xxh64.h"

#include <xxhash.h>

uint64_t Xxh64(const void* data, size_t length, uint64_t seed)
{
    return XXH64(data, length, seed);
}
