// The transfer layer: starting and stopping libcurl through curlpp, and one easy
// handle with its callback slots; how a transfer ended is its TransferOutcome. The
// update engine creates one TransferHandle per operation and uses it on the update
// worker thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <curlpp/Easy.hpp>

#include "TransferFunctors.h"
#include "TransferOutcome.h"

class RateLimit;
class TransferShare;

// Starts libcurl with CURL_GLOBAL_ALL for its first user; throws curlpp::RuntimeError
// "cannot initialize curlpp" when libcurl refuses. Any thread may call it.
void StartTransferLibrary();
// Ends one user's start; the last one stops libcurl. Any thread may call it.
void StopTransferLibrary();

// Give-up times that keep a dead or stalled server from holding a run forever.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedLimitBytesPerSecond = 1024; // slower than this for kLowSpeedTimeSeconds fails
constexpr long kLowSpeedTimeSeconds = 60;
constexpr long kMaxRedirects = 10;
// Fewer, larger deliveries: each one costs a progress call that crosses to the window.
constexpr long kReceiveBufferBytes = 512 * 1024;
// A stream of a multiplexed connection gets a smaller one: its data comes in frames of
// 16 KiB at most, and a hundred streams side by side then hold about what a run's
// connections hold.
constexpr long kStreamReceiveBufferBytes = 64 * 1024;

// TLS on FTP, a build setting: where the server offers it (so the login in the
// manifest URL does not go in clear; FtpTlsTrust says what happens when its certificate
// cannot be verified), always (a server without it is refused), or never.
#ifndef QUORV_FTP_TLS_LEVEL
#define QUORV_FTP_TLS_LEVEL CURLUSESSL_TRY
#endif
constexpr long kFtpTlsLevel = QUORV_FTP_TLS_LEVEL;
// Active FTP (the server connects back) for servers without passive mode; a build setting.
#ifndef QUORV_FTP_ACTIVE_DEFAULT
#define QUORV_FTP_ACTIVE_DEFAULT false
#endif

struct TransferLimits {
    long connectTimeoutSeconds = kConnectTimeoutSeconds;
    long lowSpeedTimeSeconds = kLowSpeedTimeSeconds;
    long ftpTls = kFtpTlsLevel; // a CURLUSESSL_ level
    bool ftpActive = QUORV_FTP_ACTIVE_DEFAULT;
};

class TransferHandle {
public:
    TransferHandle();
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    // An empty URL sets none, so the next Perform fails with libcurl's message.
    void SetUrl(const std::string& url);
    const std::string& Url() const { return m_url; }
    void ProgressOn();
    // A functor passed by reference is borrowed: its giver keeps it alive for every
    // transfer that may call it. One passed as a unique_ptr is the handle's.
    void SetWriteFunctor(WriteFunctor& functor);
    void ClearWriteFunctor();
    void SetHeaderFunctor(std::unique_ptr<WriteFunctor> functor);
    void SetProgressFunctor(TransferProgressFunctor& functor);
    void SetProgressFunctor(std::unique_ptr<TransferProgressFunctor> functor);
    void SetDebugFunctor(std::unique_ptr<DebugFunctor> functor);

    // Asks for the body from this byte on (HTTP Range, FTP REST); 0 asks for all of it.
    void SetResumeFrom(uint64_t offset);
    // Asks for bytes [start, end) only (an HTTP Range); start == end asks for the whole
    // body again. The reply must then be checked: a server may send everything.
    void SetRange(uint64_t start, uint64_t end);
    // How many bytes libcurl receives into at once (kReceiveBufferBytes until set);
    // before the handle's first transfer, as libcurl keeps its buffer from then on.
    void SetReceiveBuffer(long bytes);
    // Refuses a body the server announces as larger than this many bytes (0: no limit).
    void SetMaxFileSize(uint64_t bytes);
    // Asks for any encoding libcurl can decode and decodes it; off, a body arrives as
    // served (a .tar.gz sent with a gzip encoding stays the archive).
    void AcceptCompressedBody(bool accept);
    // The last response's status code (HTTP status, FTP reply), 0 when none came.
    long ResponseCode();
    // The value of the last response's header of this name; empty when it had none.
    // Inside a transfer, once its body has begun.
    std::string ResponseHeader(const char* name);

    // Fails on HTTP statuses of 400 and up, follows a bounded number of redirects to
    // HTTP, HTTPS or FTP only (from HTTPS or FTPS, to HTTPS or FTPS only), and gives up
    // on dead or stalled servers.
    void SetSafetyLimits(const TransferLimits& limits);
    // Takes its connections, TLS sessions and name lookups from share, and leaves its
    // own there, and keeps to the share's rate limit where it has one; share outlives
    // the handle.
    void Share(TransferShare& share);
    // A connection of its own, closed once the transfer ends, for a server that takes one
    // request a connection; off (as at the start), connections are shared and kept.
    void OwnConnection(bool own);
    // Whether TLS checks the server's certificate and name against the system's store
    // (the default). Only FtpTlsTrust turns it off.
    void VerifyServer(bool verify);
    bool VerifiesServer() const { return m_verifiesServer; }

    // Runs one transfer and says how it ended; a failure's text is this transfer's own
    // message, never an empty one or an earlier transfer's.
    TransferOutcome Perform();

    // Calls connected(data, localPort) each time a connection for a transfer stands
    // (new or reused; the local port tells which), before its request goes out: the
    // server is there, whatever it answers. An answer of false withholds the request:
    // the transfer ends Aborted.
    void SetConnectedCallback(bool (*connected)(void* data, int localPort), void* data);
    bool NotifyConnected(int localPort); // from libcurl, inside a transfer

    // For a transfer that ConcurrentTransfers runs: the error buffer is cleared when
    // it starts, and Outcome judges it once it has ended with code.
    void ClearError();
    TransferOutcome Outcome(CURLcode code);
    CURL* Native() { return m_easy.getHandle(); }

private:
    template <typename Functor> struct Slot {
        Functor* functor = nullptr;
        std::unique_ptr<Functor> owned;
        void Borrow(Functor& f)
        {
            owned.reset();
            functor = &f;
        }
        void Own(std::unique_ptr<Functor> f)
        {
            owned = std::move(f);
            functor = owned.get();
        }
    };

    void SetRawOption(CURLoption option, const void* value);
    void SetRawOption(CURLoption option, long value);
    void RestrictRedirects(); // as m_url's scheme allows
    void InstallWriteRelay();
    void InstallProgressRelay();
    // The receive buffer and the stalled-transfer speed, as the rate limit allows.
    void ApplyRateLimit();

    // Declared before the easy handle so that libcurl never outlives what it points to.
    char m_errorBuffer[CURL_ERROR_SIZE + 1] = {};
    Slot<WriteFunctor> m_write;
    Slot<WriteFunctor> m_header;
    Slot<TransferProgressFunctor> m_progress;
    Slot<DebugFunctor> m_debug;
    std::string m_url;
    bool (*m_connected)(void*, int) = nullptr;
    void* m_connectedData = nullptr;
    bool m_writeRelay = false;
    bool m_progressRelay = false;
    bool m_verifiesServer = true;
    RateLimit* m_rateLimit = nullptr; // the share's
    long m_receiveBuffer = kReceiveBufferBytes;
    curlpp::Easy m_easy;
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    // Perform's own, made at its first call, so that a later Perform reuses its
    // connections (an FTP login); after the easy handle, so that it goes first.
    std::unique_ptr<CURLM, MultiCleanup> m_performer;
};
