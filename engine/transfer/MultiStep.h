// The one way a libcurl multi handle is driven, for the single transfer's loop and the
// pool of transfers alike: a step does what libcurl can do now, a poll waits for its
// sockets a short while at most. libcurl's own perform may wait up to a second for a
// timer it did not set (an FTP connection reused for a second file); a short poll asks
// again sooner. Called on the thread that owns the multi handle.
#pragma once

#include <curl/curl.h>

// The longest a poll waits before libcurl is asked again.
constexpr int kMultiPollMs = 20;

// Runs what libcurl can do now: CURLE_OK, or the result every transfer on multi ends
// with when libcurl cannot go on (it would fail the same way at once, again and again).
CURLcode StepTransfers(CURLM* multi);
// Waits for activity on multi's sockets, at most kMultiPollMs and at most waitMs.
void PollTransfers(CURLM* multi, long long waitMs = kMultiPollMs);
