// How to back off a busy server: when a busy answer is waited out, how many transfers
// it is then asked for at once, how long it is left alone before it is asked again and
// how often. The one rule for the file pass, a delta's ranges, the manifest fetch and
// the publisher's check. The pause as curl's --retry: the server's own Retry-After
// where it gives one (within a bound), otherwise pauses that double from one second.
#pragma once

#include <chrono>
#include <string>

#include "TransferFunctors.h"
#include "TransferOutcome.h"

// Busy answers one file takes from a mirror before it goes to the next one.
constexpr int kBusyRetries = 5;
// The longest pause a Retry-After may ask for; a longer one is cut to this.
constexpr long kMostBusyPauseSeconds = 60;

// A busy answer that is waited out (the attempt is Refused, and tried again later)
// rather than taken as the mirror's failure: refusalPossible, which the scheduler
// decides, says whether the server may be counting connections.
bool IsRefusal(const TransferOutcome& outcome, bool refusalPossible);
// The most transfers at once to a server that turned one away while running others:
// as many as it still serves, at least one.
int LimitAfterRefusal(int stillRunning);
// Whether a transfer that has taken busyAnswers busy answers from one server so far
// (counting from 0) may wait out one more: kBusyRetries of them, then the server has failed.
bool MayWaitOutBusy(int busyAnswers);

// The pause after the refusalsInARow-th busy answer in a row (counting from 1), or
// after one that asked for retryAfterSeconds (0: it did not ask).
std::chrono::milliseconds BusyPause(int refusalsInARow, long retryAfterSeconds);

// Sleeps until then, asking progress (with no bytes: nothing is shown) every tenth of a
// second whether to go on, as no transfer asks it meanwhile; false when it said stop.
bool PauseUntil(std::chrono::steady_clock::time_point then, TransferProgressFunctor* progress);

// "HOST is busy; trying again in N s."
std::string BusyLine(const std::string& host, std::chrono::milliseconds pause);
// "HOST refused WHAT; trying again in N s."
std::string RefusedLine(const std::string& host, const std::string& what, std::chrono::milliseconds pause);
