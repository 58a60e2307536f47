// The run told on a terminal, as curl and wget tell theirs: one progress line for the
// run as a whole, and the closing line on standard output after the last progress line
// (how many files were updated, how many bytes came and how long it took).
#pragma once

#include <cstdint>
#include <string>

#include "ByteAmount.h"
#include "TransferFunctors.h"

// "3 of 10 files, 12.3 MB of 51.4 MB (23%), 4.2 MB/s, 9 s left" after seconds of the
// file pass; speed and time left once there is a speed to tell.
std::string RunProgressLine(const RunProgress& run, double seconds);

// "3 of 10 files, 23%, 9 s left" (or "2 min left"), the same run told short enough
// for a window's caption; the time left once there is a speed to tell.
std::string RunCaptionLine(const RunProgress& run, double seconds);

// "3 files updated, 51.4 MB in 2.1 s." (decimal units, as download tools show them);
// "3 files updated, 2 removed, ..." when files that the release dropped went;
// "..., limited to 2 MiB/s." when a rate limit held the run's transfers.
std::string RunSummaryLine(int filesUpdated, uint64_t bytes, double seconds, int filesRemoved = 0,
                           uint64_t rateLimit = 0);
