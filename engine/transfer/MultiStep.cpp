/*
 * Wraps libcurl's multi perform and poll: a perform failure maps to an out-of-memory or
 * bad-argument CURLcode, and each poll waits between 0 and 20 ms.
 */
#include "MultiStep.h"

#include <algorithm>

CURLcode StepTransfers(CURLM* multi)
{
    int running = 0;
    const CURLMcode step = curl_multi_perform(multi, &running);
    if (step == CURLM_OK)
        return CURLE_OK;
    return step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

void PollTransfers(CURLM* multi, long long waitMs)
{
    const long long wait = std::max(0LL, std::min<long long>(waitMs, kMultiPollMs));
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
}
