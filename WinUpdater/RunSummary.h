// The run's closing line on standard output, after its last progress line: how many
// files were updated, how many bytes came and how long it took, as curl and wget end.
#pragma once

#include <cstdint>
#include <string>

// "3 files updated, 51.4 MB in 2.1 s." (decimal units, as download tools show them)
std::string RunSummaryLine(int filesUpdated, uint64_t bytes, double seconds);
