// The transfer layer: starting and stopping libcurl through curlpp, and one easy
// handle with its callback slots. The update engine creates one TransferHandle per
// operation and uses it on the update worker thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <curlpp/Easy.hpp>

#include "TransferFunctors.h"

// Starts libcurl with CURL_GLOBAL_ALL unless it is started already; throws
// curlpp::RuntimeError "cannot initialize curlpp" when libcurl refuses.
void StartTransferLibrary();
// Stops libcurl; there is no count of users.
void StopTransferLibrary();
bool TransferLibraryStarted();

// Give-up times that keep a dead or stalled server from holding a run forever.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedLimitBytesPerSecond = 1024; // slower than this for kLowSpeedTimeSeconds fails
constexpr long kLowSpeedTimeSeconds = 60;
constexpr long kMaxRedirects = 10;
// Fewer, larger deliveries: each one costs a progress call that crosses to the window.
constexpr long kReceiveBufferBytes = 512 * 1024;

// TLS on FTP, a build setting: where the server offers it (so the login in the
// manifest URL does not go in clear), always (a server without it is refused), or never.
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

enum class Ownership { Owned, Borrowed };

class TransferHandle {
public:
    TransferHandle();
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    // An empty URL sets none, so the next Perform fails with libcurl's message.
    void SetUrl(const std::string& url);
    void ProgressOn();
    void SetWriteFunctor(WriteFunctor* functor, Ownership ownership);
    void SetHeaderFunctor(WriteFunctor* functor, Ownership ownership);
    void SetProgressFunctor(TransferProgressFunctor* functor, Ownership ownership);
    void SetDebugFunctor(DebugFunctor* functor, Ownership ownership);

    // Asks for the body from this byte on (HTTP Range, FTP REST); 0 asks for all of it.
    void SetResumeFrom(uint64_t offset);
    // Refuses a body the server announces as larger than this many bytes (0: no limit).
    void SetMaxFileSize(uint64_t bytes);
    // Asks for any encoding libcurl can decode and decodes it; off, a body arrives as
    // served (a .tar.gz sent with a gzip encoding stays the archive).
    void AcceptCompressedBody(bool accept);
    // The last response's status code (HTTP status, FTP reply), 0 when none came.
    long ResponseCode();

    // Fails on HTTP statuses of 400 and up, follows a bounded number of redirects to
    // HTTP, HTTPS or FTP only, and gives up on dead or stalled servers.
    void SetSafetyLimits(const TransferLimits& limits);

    // Runs one transfer. A failure throws curlpp::LibcurlRuntimeError whose text is
    // this transfer's own message, never an empty one or an earlier transfer's.
    void Perform();

    // Calls connected(data) each time a connection for a transfer stands, before its
    // request goes out: the server is there, whatever it answers.
    void SetConnectedCallback(void (*connected)(void* data), void* data);
    void NotifyConnected(); // from libcurl, inside a transfer

    // For a transfer that ConcurrentTransfers runs: the error buffer is cleared when
    // it starts, and FailureText gives its own message once it has ended with code.
    void ClearError();
    std::string FailureText(CURLcode code) const;
    CURL* Native() { return m_easy.getHandle(); }

private:
    template <typename Functor> struct Slot {
        Functor* functor = nullptr;
        std::unique_ptr<Functor> owned;
        void Set(Functor* f, Ownership ownership)
        {
            owned.reset(ownership == Ownership::Owned ? f : nullptr);
            functor = f;
        }
    };

    void SetRawOption(CURLoption option, const void* value);
    void SetRawOption(CURLoption option, long value);

    // Declared before the easy handle so that libcurl never outlives what it points to.
    char m_errorBuffer[CURL_ERROR_SIZE + 1] = {};
    Slot<WriteFunctor> m_write;
    Slot<WriteFunctor> m_header;
    Slot<TransferProgressFunctor> m_progress;
    Slot<DebugFunctor> m_debug;
    std::string m_url;
    void (*m_connected)(void*) = nullptr;
    void* m_connectedData = nullptr;
    curlpp::Easy m_easy;
};
