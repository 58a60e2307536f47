// Whether libcurl will send a URL through an HTTP proxy, read from the environment as
// libcurl reads it (ftp_proxy or all_proxy, and no_proxy). An FTP download through
// such a proxy is not continued: squid sends the REST itself and also skips that many
// bytes, so a continued file comes out shifted.
#pragma once

#include <string>

bool ThroughHttpProxy(const std::string& url);
