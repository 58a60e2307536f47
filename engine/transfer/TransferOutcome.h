// How a transfer ended, in the transfer layer's own words: the one place that reads
// libcurl's result codes and the server's reply. Everything above it (the scheduler,
// a download, the manifest fetch, the publisher's check) decides from this value.
#pragma once

#include <cstdint>
#include <string>

#include <curl/curl.h>

#include "TransferFunctors.h"

enum class TransferEnd {
    Complete,     // every byte arrived
    Unreachable,  // no connection: the name did not resolve or the server did not answer
    Stalled,      // the connection stood, then the bytes stopped or crawled past the limit
    Busy,         // "too many connections": FTP 421, HTTP 429 or 503
    LoginDenied,  // FTP 530: a wrong login, or, once the login has worked, a connection limit
    DataRefused,  // FTP: no data connection (PASV or EPSV refused, as when passive mode is
                  // off or every passive port is taken, or its port did not connect)
    RangeRefused, // the server would not continue from the offset asked for
    NotFound,     // the server has no such file: FTP 550, HTTP 404 or 410
    Cut,          // the connection closed before the bytes the server announced were in
    Unverified,   // TLS was used, but the server's certificate could not be verified
    ServerError,  // any other refusal or failure of the server or the link
    WriteFailed,  // the receiving side could not keep the bytes (a full disk, no memory)
    TooLarge,     // more bytes than allowed were announced or sent
    Aborted,      // the progress callback asked to stop
    Unanswered,   // no reply and no byte came (an HTTP/2 stream a GOAWAY left unprocessed,
                  // or a connection that died under it): safe to send again
};

struct TransferOutcome {
    TransferEnd end = TransferEnd::Complete;
    long responseCode = 0; // the last reply's status, 0 when none came
    uint64_t bytes = 0;    // body bytes this transfer received
    std::string text;      // libcurl's own message for this transfer; empty when complete
    long retryAfterSeconds = 0; // a busy server's Retry-After (seconds or a date), 0 when none
    bool multiplexed = false;   // it ran as one stream of a shared connection (HTTP/2 or later)
};

// The verdict from libcurl's result, the last response code, why the sink stopped and
// the body bytes that came.
TransferOutcome ClassifyTransfer(CURLcode code, long responseCode, SinkStop stop, std::string text,
                                 uint64_t bytes = 0);
