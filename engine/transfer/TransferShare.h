// What several transfers of a run share through libcurl: its pool of connections, TLS
// sessions and name lookups, so that the files go out on the connection the manifest
// came on instead of a handshake of their own. The Updater owns one per run and gives it
// to every handle it makes; the handles are used on the update worker thread only, one
// at a time, so the share takes no locks. It outlives every handle it is given to.
// A run with a download rate limit keeps it here too: one budget for every handle.
#pragma once

#include <cstdint>
#include <memory>

#include <curl/curl.h>

#include "RateLimit.h"

class TransferShare {
public:
    // Throws curlpp::RuntimeError when libcurl cannot make a share.
    TransferShare();
    ~TransferShare();
    TransferShare(const TransferShare&) = delete;
    TransferShare& operator=(const TransferShare&) = delete;

    CURLSH* Native() { return m_share; }
    // From now on the handles given the share keep to bytesPerSecond, all of them
    // together (at least kLeastRateLimit); before the first is given it.
    void LimitRate(uint64_t bytesPerSecond) { m_rateLimit = std::make_unique<RateLimit>(bytesPerSecond); }
    RateLimit* Limit() { return m_rateLimit.get(); } // none without a limit

private:
    CURLSH* m_share;
    std::unique_ptr<RateLimit> m_rateLimit;
};
