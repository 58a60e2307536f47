// A real FTP server with a test account and an HTTP mirror, both over one folder
// that the test fills; started on free loopback ports, stopped with the object.
#pragma once

#include <string>

#include "ServerProcess.h"
#include "TempDir.h"

class LocalServers {
public:
    static constexpr const char* kUser = "quorv";
    static constexpr const char* kPassword = "test-only-pw";

    LocalServers();

    const TempDir& Remote() const { return m_remote; }
    // ftp://user:password@host:port + path
    std::string FtpUrl(const std::string& path, const std::string& password = kPassword) const;
    std::string HttpBase() const { return "http://" + m_http.Base(); }
    // Replaces every {http} and {ftp} in text with the servers' base URLs.
    std::string Expand(std::string text) const;

private:
    TempDir m_remote;
    ServerProcess m_ftp;
    ServerProcess m_http;
};
