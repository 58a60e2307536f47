// What several transfers of a run share through libcurl: its pool of connections, TLS
// sessions and name lookups, so that the files go out on the connection the manifest
// came on instead of a handshake of their own. The Updater owns one per run and gives it
// to every handle it makes; the handles are used on the update worker thread only, one
// at a time, so the share takes no locks. It outlives every handle it is given to.
#pragma once

#include <curl/curl.h>

class TransferShare {
public:
    // Throws curlpp::RuntimeError when libcurl cannot make a share.
    TransferShare();
    ~TransferShare();
    TransferShare(const TransferShare&) = delete;
    TransferShare& operator=(const TransferShare&) = delete;

    CURLSH* Native() { return m_share; }

private:
    CURLSH* m_share;
};
