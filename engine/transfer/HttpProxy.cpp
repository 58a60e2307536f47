#include "HttpProxy.h"

#include <cstdlib>
#include <sstream>

#include "UrlName.h"

namespace {

std::string Variable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

std::string Cased(std::string text, bool upper)
{
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The proxy libcurl takes for a scheme: SCHEME_proxy (http_proxy in lower case only),
// then all_proxy.
std::string ProxyFor(const std::string& scheme)
{
    std::string proxy = Variable(scheme + "_proxy");
    if (proxy.empty() && scheme != "http")
        proxy = Variable(Cased(scheme, true) + "_PROXY");
    if (proxy.empty())
        proxy = Variable("all_proxy");
    if (proxy.empty())
        proxy = Variable("ALL_PROXY");
    return proxy;
}

// no_proxy: "*", or hosts and domains separated by commas; "example.org" and
// ".example.org" both take in www.example.org.
bool Exempt(const std::string& host)
{
    std::string list = Variable("no_proxy");
    if (list.empty())
        list = Variable("NO_PROXY");
    std::istringstream entries(Cased(list, false));
    for (std::string entry; std::getline(entries, entry, ',');) {
        entry.erase(0, entry.find_first_not_of(" \t."));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry == "*")
            return true;
        if (entry.empty() || entry.size() > host.size())
            continue;
        const size_t at = host.size() - entry.size();
        if (host.compare(at, entry.size(), entry) == 0 && (at == 0 || host[at - 1] == '.'))
            return true;
    }
    return false;
}

// The host of "host:port" or "[v6]:port", without the port.
std::string HostName(const std::string& hostAndPort)
{
    if (!hostAndPort.empty() && hostAndPort.front() == '[')
        return hostAndPort.substr(1, hostAndPort.find(']') - 1);
    return hostAndPort.substr(0, hostAndPort.rfind(':'));
}

} // namespace

bool ThroughHttpProxy(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    if (scheme.empty())
        return false;
    const std::string proxy = ProxyFor(scheme);
    // A proxy named without a scheme is an HTTP one; a SOCKS proxy passes FTP as it is.
    const std::string proxyScheme = SchemeOf(proxy);
    if (proxy.empty() || !(proxyScheme.empty() || proxyScheme == "http" || proxyScheme == "https"))
        return false;
    return !Exempt(Cased(HostName(HostOf(url)), false));
}
