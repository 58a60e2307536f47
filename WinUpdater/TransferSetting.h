// How many files a run fetches at once: the engine's default, or the environment
// variable QUORV_MAX_TRANSFERS (1 fetches one file after another).
#pragma once

int MaxTransfersSetting();
