// The run's transfer settings from the environment. How many files a run fetches at
// once: the engine's default, or QUORV_MAX_TRANSFERS (1 fetches one file after
// another). Active FTP, for servers without passive mode: the build's choice
// (QUORV_FTP_ACTIVE), or QUORV_FTP_ACTIVE=1 (0 turns it off). A value that is none of
// these is not used, and warning says so.
#pragma once

#include <string>

#include "Transfer.h"

int MaxTransfersSetting(std::string& warning);
TransferLimits TransferLimitsSetting(std::string& warning);
