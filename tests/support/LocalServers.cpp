#include "LocalServers.h"

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

LocalServers::LocalServers()
    : m_ftp("ftp_server.py", {m_remote.Path(), kUser, kPassword}), m_http("http_mirror.py", {m_remote.Path()})
{
}

std::string LocalServers::FtpUrl(const std::string& path, const std::string& password) const
{
    return "ftp://" + std::string(kUser) + ":" + password + "@" + m_ftp.Base() + path;
}

std::string LocalServers::Expand(std::string text) const
{
    ReplaceAll(text, "{http}", HttpBase());
    ReplaceAll(text, "{ftp}", FtpUrl(""));
    return text;
}
