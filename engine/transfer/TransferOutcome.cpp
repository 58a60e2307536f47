#include "TransferOutcome.h"

namespace {

constexpr long kFirstHttpError = 400;
constexpr long kFtpTooManyConnections = 421;
constexpr long kFtpNotLoggedIn = 530;
constexpr long kNotFound = 404;
constexpr long kRangeNotSatisfiable = 416;
constexpr long kGone = 410;
constexpr long kTooManyRequests = 429;
constexpr long kServiceUnavailable = 503;

TransferEnd EndOf(CURLcode code, long response, SinkStop stop, uint64_t bytes)
{
    // An error page longer than the size allowed is still the status it came with.
    if (code == CURLE_FILESIZE_EXCEEDED && response >= kFirstHttpError)
        code = CURLE_HTTP_RETURNED_ERROR;
    const bool httpError = code == CURLE_HTTP_RETURNED_ERROR;
    if (code == CURLE_OK)
        return TransferEnd::Complete;
    // The sink's own reason first: libcurl sees only a write error.
    if (stop == SinkStop::RangeIgnored)
        return TransferEnd::RangeRefused;
    if (stop == SinkStop::TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return TransferEnd::TooLarge;
    if (stop == SinkStop::WriteFailed || code == CURLE_WRITE_ERROR)
        return TransferEnd::WriteFailed;
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return TransferEnd::Aborted;
    // An FTP server says 421 in whichever reply it turns the connection away with, and
    // libcurl may report that as a time-out of the login.
    if ((httpError && (response == kTooManyRequests || response == kServiceUnavailable))
        || (!httpError && response == kFtpTooManyConnections))
        return TransferEnd::Busy;
    if (code == CURLE_LOGIN_DENIED || (!httpError && response == kFtpNotLoggedIn))
        return TransferEnd::LoginDenied;
    // libcurl's words for a request the server never answered: its stream was refused or
    // reset, or its connection died, before any status line or byte (after its own five
    // fresh connections, "Connection died, tried 5 times before giving up").
    if (response == 0 && bytes == 0
        && (code == CURLE_HTTP2 || code == CURLE_HTTP2_STREAM || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR))
        return TransferEnd::Unanswered;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TransferEnd::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferEnd::Stalled;
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
        return TransferEnd::RangeRefused;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return TransferEnd::NotFound;
    case CURLE_PARTIAL_FILE:
        return TransferEnd::Cut;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return TransferEnd::DataRefused;
    // Its chain, name or dates did not pass, or there was no store to check it against.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return TransferEnd::Unverified;
    default:
        break;
    }
    if (httpError && response == kRangeNotSatisfiable)
        return TransferEnd::RangeRefused;
    if (httpError && (response == kNotFound || response == kGone))
        return TransferEnd::NotFound;
    return TransferEnd::ServerError;
}

} // namespace

TransferOutcome ClassifyTransfer(CURLcode code, long responseCode, SinkStop stop, std::string text, uint64_t bytes)
{
    TransferOutcome outcome;
    outcome.end = EndOf(code, responseCode, stop, bytes);
    outcome.responseCode = responseCode;
    outcome.bytes = bytes;
    if (outcome.end != TransferEnd::Complete)
        outcome.text = std::move(text);
    return outcome;
}
