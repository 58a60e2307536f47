// Byte counts as people read them, for status lines and the console's progress.
#pragma once

#include <cstdint>
#include <string>

// "1.2 MB" (decimal units, as download tools show them); "512 bytes" below a kB.
std::string ByteAmount(uint64_t bytes);
