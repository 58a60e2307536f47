// The run's transfer settings from the environment. How many files a run fetches at
// once: the engine's default, or QUORV_MAX_TRANSFERS (1 fetches one file after
// another). Active FTP, for servers without passive mode: the build's choice
// (QUORV_FTP_ACTIVE), or QUORV_FTP_ACTIVE=1 (0 turns it off).
#pragma once

#include "Transfer.h"

int MaxTransfersSetting();
TransferLimits TransferLimitsSetting();
