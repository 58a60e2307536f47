// How long to leave a busy server alone before asking it again, and how often: the
// one rule for the file pass and the manifest fetch. As curl's --retry: the server's
// own Retry-After where it gives one (within a bound), otherwise pauses that double
// from one second.
#pragma once

#include <chrono>
#include <string>

#include "TransferFunctors.h"

// Busy answers one file takes from a mirror before it goes to the next one.
constexpr int kBusyRetries = 5;
// The longest pause a Retry-After may ask for; a longer one is cut to this.
constexpr long kMostBusyPauseSeconds = 60;

// The pause after the refusalsInARow-th busy answer in a row (counting from 1), or
// after one that asked for retryAfterSeconds (0: it did not ask).
std::chrono::milliseconds BusyPause(int refusalsInARow, long retryAfterSeconds);

// Sleeps until then, asking progress (with no bytes: nothing is shown) every tenth of a
// second whether to go on, as no transfer asks it meanwhile; false when it said stop.
bool PauseUntil(std::chrono::steady_clock::time_point then, TransferProgressFunctor* progress);

// "HOST is busy; trying again in N s."
std::string BusyLine(const std::string& host, std::chrono::milliseconds pause);
