// Checks the mirrors of a manifest: fetches every file from every mirror (several at
// once), verifies its CRC-32, size and SHA-256 without keeping it (and each block map
// against its size and SHA-256, as a file of its own), and prints one table:
// per mirror the share of a run's bytes it is asked for first (by the mirrors' weights),
// the files correct, missing, wrong and unreachable, the failing names below. A weight
// that cannot be read is named above the table. Mirror logins are never printed.
#pragma once

#include <ostream>

#include "FileList.h"

// A file whose entry gives no size is read at most this far: a mirror that never stops
// sending would otherwise keep the check going for ever.
constexpr uint64_t kDefaultUnsizedLimit = 8ull << 30;

// mirrorNumber 0 checks every mirror, otherwise only that one (1 is the first).
// True when every checked mirror serves every file correctly and every weight can be read.
bool CheckMirrors(const FileList& manifest, int mirrorNumber, std::ostream& out,
                  uint64_t unsizedLimit = kDefaultUnsizedLimit);
