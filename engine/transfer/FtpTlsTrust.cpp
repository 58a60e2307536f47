#include "FtpTlsTrust.h"

#include "UrlName.h"

namespace {

// Plain ftp:// only, where TLS is an offer: FTP has no redirects, so the whole
// transfer went there. An ftps:// URL names TLS as https:// does.
bool IsPlainFtp(const std::string& url)
{
    return SchemeOf(url) == "ftp";
}

} // namespace

void FtpTlsTrust::Prepare(TransferHandle& handle) const
{
    const std::string& url = handle.Url();
    const bool known = !m_unverifiedHosts.empty() && IsPlainFtp(url) && m_unverifiedHosts.count(HostOf(url)) != 0;
    handle.VerifyServer(!known);
}

bool FtpTlsTrust::RetryUnverified(TransferHandle& handle, const TransferOutcome& outcome, long ftpTls,
                                  MessageCallback report)
{
    const std::string& url = handle.Url();
    // A transfer that failed unverified already has nothing to go on without: the
    // certificate was another's (an HTTPS proxy's), and asking again would never end.
    if (outcome.end != TransferEnd::Unverified || ftpTls != CURLUSESSL_TRY || !IsPlainFtp(url)
        || !handle.VerifiesServer())
        return false;
    const std::string host = HostOf(url);
    if (m_unverifiedHosts.insert(host).second)
        Report(report, host + "'s certificate cannot be verified (" + outcome.text
                           + "); the connection is encrypted but not authenticated.");
    handle.VerifyServer(false);
    return true;
}

TransferOutcome FtpTlsTrust::Perform(TransferHandle& handle, long ftpTls, MessageCallback report)
{
    Prepare(handle);
    const TransferOutcome outcome = handle.Perform();
    if (!RetryUnverified(handle, outcome, ftpTls, report))
        return outcome;
    return handle.Perform();
}
