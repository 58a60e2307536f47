// The run's transfer settings from the environment. How many files a run fetches at
// once: the engine's default, or QUORV_MAX_TRANSFERS (1 fetches one file after
// another). Active FTP, for servers without passive mode: the build's choice
// (QUORV_FTP_ACTIVE), or QUORV_FTP_ACTIVE=1 (0 turns it off). A value that is none of
// these is not used, and warning says so. The smallest file with a block map fetched
// from several HTTP mirrors at once: the engine's default, or QUORV_SPREAD_MIN_BYTES (a
// number of bytes; 0 spreads every such file).
#pragma once

#include <cstdint>
#include <string>

#include "Transfer.h"

int MaxTransfersSetting(std::string& warning);
TransferLimits TransferLimitsSetting(std::string& warning);
uint64_t SpreadMinBytesSetting(std::string& warning);
