// Whether an FTP server's certificate is checked, decided for a whole run. Where TLS is
// tried rather than required, a server that offers it with a certificate that cannot be
// verified (self-signed, or issued for the hosting company's name, as on much shared
// hosting) would otherwise fail where plain FTP works: its host is named once and from
// then on reached encrypted without verification, never worse than the clear text
// plain FTP sends. With TLS required, for ftps:// and for every other scheme, such a
// certificate still fails the transfer. A signed manifest, not this, is what defends
// against a server in the middle. One object per run, shared by the manifest fetch
// and the pool of transfers, used on the update worker thread only.
#pragma once

#include <set>
#include <string>

#include "MessageCallback.h"
#include "Transfer.h"

class FtpTlsTrust {
public:
    // Before each transfer, once its URL is set: verification off only for an ftp://
    // host already found to need it, on for everything else.
    void Prepare(TransferHandle& handle) const;
    // After a transfer ended: true when it ended on an unverifiable certificate of an
    // ftp:// server with TLS tried (ftpTls, a CURLUSESSL_ level) on a handle that still
    // verified, so a transfer is retried once at most; the handle is then set to go
    // again unverified, and the host is remembered and named in one line.
    bool RetryUnverified(TransferHandle& handle, const TransferOutcome& outcome, long ftpTls, MessageCallback report);
    // Prepare, Perform, and Perform again where RetryUnverified says so.
    TransferOutcome Perform(TransferHandle& handle, long ftpTls, MessageCallback report);

private:
    std::set<std::string> m_unverifiedHosts; // host[:port] as HostOf gives it
};
