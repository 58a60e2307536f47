// The largest file a test process may write: a regression in a size check then fails
// its test with EFBIG instead of filling the disk. Above the largest fixture (a
// manifest one byte over its 64 MiB limit).
#pragma once

#include <cstdint>

constexpr uint64_t kTestFileSizeCap = uint64_t(256) << 20;
