// Several TransferHandles at once, through libcurl's multi interface: connections are
// kept per server and reused, and HTTP/2 streams share one where a server offers it.
// Used on the update worker thread only; every callback of the handles runs inside
// WaitForSome, on that thread.
#pragma once

#include <chrono>
#include <vector>

#include <curl/curl.h>

#include "Transfer.h"

// The most transfers one multiplexed connection carries at once, whatever more its
// server allows (libcurl's own default): past this, more streams win little.
constexpr int kMostStreams = 100;

class ConcurrentTransfers {
public:
    struct Ended {
        TransferHandle* handle;
        TransferOutcome outcome;
    };

    // Throws curlpp::RuntimeError when libcurl cannot make a multi handle.
    ConcurrentTransfers();
    ~ConcurrentTransfers(); // takes back every handle still running
    ConcurrentTransfers(const ConcurrentTransfers&) = delete;
    ConcurrentTransfers& operator=(const ConcurrentTransfers&) = delete;

    // Starts the handle's transfer; false when libcurl refuses it.
    bool Start(TransferHandle& handle);
    // Drives the running transfers until at least one has ended, until a callback has
    // raised wake (which it lowers again), or until the clock passes until; hands back
    // those that ended.
    std::vector<Ended> WaitForSome(bool& wake, std::chrono::steady_clock::time_point until =
                                                   std::chrono::steady_clock::time_point::max());
    // Ends a running transfer before its bytes are in (Aborted, as a cancel ends one);
    // the next WaitForSome hands it back first.
    void Stop(TransferHandle& handle);
    size_t Running() const { return m_handles.size() + m_stopped.size(); }
    // One connection a server: a transfer that finds its server's connection carrying
    // all the streams the server allows waits inside libcurl for one to end, instead of
    // opening another connection. Off (as at the start), one connection a transfer
    // where a connection carries one at a time. For the transfers started from then on.
    void OneConnectionPerServer(bool one);

private:
    CURLM* m_multi;
    bool m_oneConnection = false;
    std::vector<TransferHandle*> m_handles;
    std::vector<TransferHandle*> m_stopped; // by Stop, their ends not yet handed back
};
