#include "Transfer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include <curlpp/Exception.hpp>
#include <curlpp/Options.hpp>
#include <curlpp/cURLpp.hpp>

#include "MultiStep.h"
#include "RateLimit.h"
#include "TransferPlatform.h"
#include "TransferShare.h"
#include "UrlName.h"

namespace {

// libcurl counts its own starts, but its start is not safe from two threads at once:
// ours are counted under one lock (a run is made on one thread and ends on another).
std::mutex g_libraryMutex;
int g_libraryUsers = 0;

// What a manifest, a mirror or a redirect may name (UrlName holds the list).
const std::string& AllowedProtocols()
{
    static const std::string list = FetchedSchemeList(false);
    return list;
}

// Where a transfer that began under TLS may be sent on to: never to the clear.
const std::string& TlsProtocols()
{
    static const std::string list = FetchedSchemeList(true);
    return list;
}

int ConnectedTrampoline(void* handle, char*, char*, int, int localPort)
{
    return static_cast<TransferHandle*>(handle)->NotifyConnected(localPort) ? CURL_PREREQFUNC_OK
                                                                            : CURL_PREREQFUNC_ABORT;
}

std::string ErrorText(CURLcode code, const char* buffer)
{
    return buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
}

void ThrowOnError(CURLcode code, const char* buffer)
{
    if (code != CURLE_OK)
        throw curlpp::LibcurlRuntimeError(ErrorText(code, buffer), code);
}

} // namespace

void StartTransferLibrary()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (g_libraryUsers > 0) {
        ++g_libraryUsers;
        return;
    }
    PrepareSystemForTransfers();
    try {
        curlpp::initialize(CURL_GLOBAL_ALL);
    } catch (const curlpp::RuntimeError&) {
        throw curlpp::RuntimeError("cannot initialize curlpp");
    }
    g_libraryUsers = 1;
}

void StopTransferLibrary()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    if (g_libraryUsers == 0 || --g_libraryUsers > 0)
        return;
    curlpp::terminate();
}

TransferHandle::TransferHandle()
{
    // Our own buffer, so that it can be cleared before each transfer.
    m_easy.setOpt(curlpp::options::ErrorBuffer(m_errorBuffer));
}

void TransferHandle::SetRawOption(CURLoption option, const void* value)
{
    ThrowOnError(curl_easy_setopt(m_easy.getHandle(), option, value), m_errorBuffer);
}

void TransferHandle::SetRawOption(CURLoption option, long value)
{
    ThrowOnError(curl_easy_setopt(m_easy.getHandle(), option, value), m_errorBuffer);
}

void TransferHandle::SetUrl(const std::string& url)
{
    m_url = url;
    SetRawOption(CURLOPT_URL, m_url.empty() ? nullptr : m_url.c_str());
    RestrictRedirects();
}

void TransferHandle::RestrictRedirects()
{
    const std::string& allowed = IsTlsScheme(SchemeOf(m_url)) ? TlsProtocols() : AllowedProtocols();
    SetRawOption(CURLOPT_REDIR_PROTOCOLS_STR, static_cast<const void*>(allowed.c_str()));
}

void TransferHandle::ProgressOn()
{
    m_easy.setOpt(curlpp::options::NoProgress(false));
}

void TransferHandle::SetWriteFunctor(WriteFunctor& functor)
{
    m_write.Borrow(functor);
    InstallWriteRelay();
}

void TransferHandle::ClearWriteFunctor()
{
    m_write = {};
    InstallWriteRelay();
}

void TransferHandle::InstallWriteRelay()
{
    // The relay reads the slot at each call: set once, it serves every later functor.
    if (m_writeRelay)
        return;
    m_writeRelay = true;
    m_easy.setOpt(curlpp::options::WriteFunction([this](char* data, size_t size, size_t count) -> size_t {
        const size_t taken = m_write.functor != nullptr ? (*m_write.functor)(data, size * count) : 0;
        if (m_rateLimit != nullptr && taken > 0)
            m_rateLimit->Take(taken);
        return taken;
    }));
}

void TransferHandle::SetHeaderFunctor(std::unique_ptr<WriteFunctor> functor)
{
    m_header.Own(std::move(functor));
    m_easy.setOpt(curlpp::options::HeaderFunction([this](char* data, size_t size, size_t count) -> size_t {
        return m_header.functor != nullptr ? (*m_header.functor)(data, size * count) : size * count;
    }));
}

void TransferHandle::SetProgressFunctor(TransferProgressFunctor& functor)
{
    m_progress.Borrow(functor);
    InstallProgressRelay();
}

void TransferHandle::SetProgressFunctor(std::unique_ptr<TransferProgressFunctor> functor)
{
    m_progress.Own(std::move(functor));
    InstallProgressRelay();
}

void TransferHandle::InstallProgressRelay()
{
    if (m_progressRelay)
        return;
    m_progressRelay = true;
    m_easy.setOpt(curlpp::options::ProgressFunction([this](double dt, double d, double ut, double u) -> int {
        return m_progress.functor == nullptr || (*m_progress.functor)(dt, d, ut, u) ? 0 : 1;
    }));
}

void TransferHandle::SetDebugFunctor(std::unique_ptr<DebugFunctor> functor)
{
    m_debug.Own(std::move(functor));
    m_easy.setOpt(curlpp::options::DebugFunction([this](curl_infotype kind, char* data, size_t length) -> int {
        if (m_debug.functor != nullptr)
            (*m_debug.functor)(kind, data, length);
        return 0;
    }));
}

void TransferHandle::SetResumeFrom(uint64_t offset)
{
    ThrowOnError(curl_easy_setopt(m_easy.getHandle(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset)),
                 m_errorBuffer);
}

void TransferHandle::SetRange(uint64_t start, uint64_t end)
{
    if (start >= end) {
        SetRawOption(CURLOPT_RANGE, static_cast<const void*>(nullptr));
        return;
    }
    const std::string range = std::to_string(start) + "-" + std::to_string(end - 1);
    SetRawOption(CURLOPT_RANGE, static_cast<const void*>(range.c_str())); // libcurl copies it
}

void TransferHandle::SetReceiveBuffer(long bytes)
{
    m_receiveBuffer = bytes;
    SetRawOption(CURLOPT_BUFFERSIZE, m_rateLimit != nullptr ? m_rateLimit->ReceiveBufferBytes(bytes) : bytes);
}

void TransferHandle::SetMaxFileSize(uint64_t bytes)
{
    ThrowOnError(curl_easy_setopt(m_easy.getHandle(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes)),
                 m_errorBuffer);
}

void TransferHandle::AcceptCompressedBody(bool accept)
{
    // "" offers every encoding this libcurl was built with.
    SetRawOption(CURLOPT_ACCEPT_ENCODING, accept ? static_cast<const void*>("") : nullptr);
}

long TransferHandle::ResponseCode()
{
    long code = 0;
    if (curl_easy_getinfo(m_easy.getHandle(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return 0;
    return code;
}

std::string TransferHandle::ResponseHeader(const char* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header(m_easy.getHandle(), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return std::string();
    return header->value;
}

void TransferHandle::SetSafetyLimits(const TransferLimits& limits)
{
    // No signals: the program has several threads, and libcurl's signal handling would
    // be set up and torn down around every transfer.
    SetRawOption(CURLOPT_NOSIGNAL, 1L);
    SetRawOption(CURLOPT_FAILONERROR, 1L);
    SetRawOption(CURLOPT_FOLLOWLOCATION, 1L);
    SetRawOption(CURLOPT_MAXREDIRS, kMaxRedirects);
    SetRawOption(CURLOPT_PROTOCOLS_STR, static_cast<const void*>(AllowedProtocols().c_str()));
    // Some hosts turn away requests that do not say what sends them.
    SetRawOption(CURLOPT_USERAGENT, static_cast<const void*>(QUORV_USER_AGENT));
    RestrictRedirects();
    SetRawOption(CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    m_receiveBuffer = kReceiveBufferBytes;
    ApplyRateLimit();
    SetRawOption(CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeSeconds);
    // Certificates are checked as for HTTPS: libcurl's default, with the system's store.
    SetRawOption(CURLOPT_USE_SSL, limits.ftpTls);
    // "-": the address of the connection the commands use; none, passive mode.
    SetRawOption(CURLOPT_FTPPORT, limits.ftpActive ? static_cast<const void*>("-") : nullptr);
    // FTP through an HTTP proxy stays binary: a proxy would otherwise convert line ends.
    SetRawOption(CURLOPT_PROXY_TRANSFER_MODE, 1L);
}

void TransferHandle::Share(TransferShare& share)
{
    SetRawOption(CURLOPT_SHARE, static_cast<const void*>(share.Native()));
    m_rateLimit = share.Limit();
    ApplyRateLimit();
}

void TransferHandle::ApplyRateLimit()
{
    // Transfers that split a low limit each go slower than a stalled one would.
    SetRawOption(CURLOPT_LOW_SPEED_LIMIT,
                 m_rateLimit != nullptr ? m_rateLimit->LowSpeedBytesPerSecond(kLowSpeedLimitBytesPerSecond)
                                          : kLowSpeedLimitBytesPerSecond);
    SetReceiveBuffer(m_receiveBuffer);
}

void TransferHandle::OwnConnection(bool own)
{
    SetRawOption(CURLOPT_FRESH_CONNECT, own ? 1L : 0L);
    SetRawOption(CURLOPT_FORBID_REUSE, own ? 1L : 0L);
}

void TransferHandle::VerifyServer(bool verify)
{
    SetRawOption(CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    SetRawOption(CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    m_verifiesServer = verify;
}

void TransferHandle::SetConnectedCallback(bool (*connected)(void* data, int localPort), void* data)
{
    m_connected = connected;
    m_connectedData = data;
    ThrowOnError(curl_easy_setopt(m_easy.getHandle(), CURLOPT_PREREQFUNCTION, &ConnectedTrampoline), m_errorBuffer);
    SetRawOption(CURLOPT_PREREQDATA, static_cast<const void*>(this));
}

bool TransferHandle::NotifyConnected(int localPort)
{
    return m_connected == nullptr || m_connected(m_connectedData, localPort);
}

void TransferHandle::ClearError()
{
    std::memset(m_errorBuffer, 0, sizeof m_errorBuffer);
}

TransferOutcome TransferHandle::Outcome(CURLcode code)
{
    const SinkStop stop = m_write.functor != nullptr ? m_write.functor->Stopped() : SinkStop::None;
    curl_off_t bytes = 0;
    if (curl_easy_getinfo(m_easy.getHandle(), CURLINFO_SIZE_DOWNLOAD_T, &bytes) != CURLE_OK || bytes < 0)
        bytes = 0;
    TransferOutcome outcome = ClassifyTransfer(code, ResponseCode(), stop,
                                               code == CURLE_OK ? std::string() : ErrorText(code, m_errorBuffer),
                                               static_cast<uint64_t>(bytes));
    // A redirect out of TLS is ours to refuse: say so, where libcurl speaks only of protocols.
    char* reached = nullptr;
    if (code == CURLE_UNSUPPORTED_PROTOCOL && IsTlsScheme(SchemeOf(m_url))
        && curl_easy_getinfo(m_easy.getHandle(), CURLINFO_EFFECTIVE_URL, &reached) == CURLE_OK && reached != nullptr
        && !IsTlsScheme(SchemeOf(reached)) && !SchemeOf(reached).empty())
        outcome.text = HostOf(m_url) + " redirected to " + SchemeOf(reached) + "://" + HostOf(reached)
                       + ", without TLS; a transfer that began under TLS does not leave it (" + outcome.text + ")";
    // A server without passive mode is reached in active mode: say how.
    if (code == CURLE_FTP_WEIRD_PASV_REPLY)
        outcome.text = HostOf(m_url) + " refused passive mode (" + outcome.text
                       + "); for a server without it, set QUORV_FTP_ACTIVE=1 to use active mode.";
    long version = CURL_HTTP_VERSION_NONE;
    outcome.multiplexed = curl_easy_getinfo(m_easy.getHandle(), CURLINFO_HTTP_VERSION, &version) == CURLE_OK
                          && version >= CURL_HTTP_VERSION_2_0;
    // libcurl reads the header itself, as seconds or as a date.
    curl_off_t retryAfter = 0;
    if (outcome.end == TransferEnd::Busy
        && curl_easy_getinfo(m_easy.getHandle(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
        outcome.retryAfterSeconds = static_cast<long>(std::min<curl_off_t>(retryAfter, LONG_MAX));
    return outcome;
}

TransferOutcome TransferHandle::Perform()
{
    ClearError();
    if (m_performer == nullptr)
        m_performer.reset(curl_multi_init());
    if (m_performer == nullptr || curl_multi_add_handle(m_performer.get(), Native()) != CURLM_OK)
        return Outcome(CURLE_OUT_OF_MEMORY);
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        result = StepTransfers(m_performer.get());
        if (result != CURLE_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_performer.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (!done)
            PollTransfers(m_performer.get());
    }
    curl_multi_remove_handle(m_performer.get(), Native());
    // What a callback threw inside the transfer, as curlpp's own perform would.
    m_easy.getCurlHandle().throwException();
    return Outcome(result);
}
