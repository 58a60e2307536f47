/*
 * Creates the libcurl share and asks it to pool connections, TLS sessions and DNS results; the
 * destructor frees the share.
 */
#include "TransferShare.h"

#include <curlpp/Exception.hpp>

TransferShare::TransferShare() : m_share(curl_share_init())
{
    if (m_share == nullptr)
        throw curlpp::RuntimeError("cannot share connections between transfers");
    for (const curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
        if (curl_share_setopt(m_share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
            // A throwing constructor gets no destructor call, so the share is freed here before
            // the throw.
            curl_share_cleanup(m_share);
            throw curlpp::RuntimeError("cannot share connections between transfers");
        }
    }
}

TransferShare::~TransferShare()
{
    curl_share_cleanup(m_share); // closes the connections still in the pool
}
