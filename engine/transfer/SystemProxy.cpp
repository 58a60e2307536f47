#include "SystemProxy.h"

#include <cstdlib>

#include "SystemProxyPlatform.h"

namespace {

// Every variable libcurl takes a proxy from: one set by the user wins over the settings.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

std::vector<std::string> Split(const std::string& text, const std::string& separators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of(separators, start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// A proxy named without a scheme is an HTTP one, as Windows' settings mean it.
std::string WithScheme(const std::string& proxy, const char* scheme)
{
    return proxy.find("://") != std::string::npos ? proxy : std::string(scheme) + "://" + proxy;
}

// "10.*" and "192.168.*" as the networks libcurl's NO_PROXY takes; "" for any other
// pattern of digits and stars.
std::string Network(const std::string& entry)
{
    const std::vector<std::string> parts = Split(entry, ".");
    if (parts.empty() || parts.size() > 4 || parts.back() != "*")
        return "";
    std::string network;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].find_first_not_of("0123456789") != std::string::npos || parts[i].size() > 3)
            return "";
        network += parts[i] + ".";
    }
    const size_t known = parts.size() - 1;
    for (size_t i = known; i < 4; ++i)
        network += i == 3 ? "0" : "0.";
    return network + "/" + std::to_string(known * 8);
}

// One bypass entry as NO_PROXY says it, or "" where it cannot.
std::string Exemption(const std::string& entry)
{
    if (entry == "*")
        return "*";
    // Windows' "<local>" is every name without a dot; this machine's own names are
    // the ones a run meets.
    if (entry == "<local>")
        return "localhost,127.0.0.1,::1";
    if (entry.compare(0, 2, "*.") == 0 && entry.find('*', 2) == std::string::npos)
        return entry.substr(1);
    if (entry.find('*') == std::string::npos)
        return entry;
    return Network(entry);
}

bool AnyProxyVariable()
{
    for (const char* name : kProxyVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace

ProxyVariables ProxyVariablesFor(const SystemProxySettings& settings)
{
    ProxyVariables variables;
    if (settings.proxy.find('=') == std::string::npos) {
        if (!settings.proxy.empty())
            variables.values.emplace_back("ALL_PROXY", WithScheme(settings.proxy, "http"));
    } else {
        for (const std::string& part : Split(settings.proxy, "; ")) {
            const size_t equals = part.find('=');
            if (equals == std::string::npos || equals + 1 == part.size())
                continue;
            const std::string scheme = part.substr(0, equals), proxy = part.substr(equals + 1);
            if (scheme == "http" || scheme == "https" || scheme == "ftp")
                variables.values.emplace_back(scheme + "_proxy", WithScheme(proxy, "http"));
            else if (scheme == "socks")
                variables.values.emplace_back("ALL_PROXY", WithScheme(proxy, "socks4"));
        }
    }
    if (variables.values.empty())
        return variables;
    std::string exempt;
    for (const std::string& entry : Split(settings.bypass, "; \t\r\n,")) {
        const std::string exemption = Exemption(entry);
        if (exemption.empty()) {
            variables.unfollowed.push_back(entry);
            continue;
        }
        exempt += (exempt.empty() ? "" : ",") + exemption;
    }
    if (!exempt.empty())
        variables.values.emplace_back("NO_PROXY", exempt);
    return variables;
}

std::string AdoptSystemProxy()
{
    SystemProxySettings settings;
    if (AnyProxyVariable() || !ReadSystemProxySettings(settings))
        return "";
    const ProxyVariables variables = ProxyVariablesFor(settings);
    // Detecting a proxy automatically is Windows' default, on for nearly every user and
    // mostly finding none: not worth a line. A script is a setting somebody made.
    std::string script;
    if (!settings.script.empty())
        script = "an automatic configuration script (" + settings.script + ")";
    if (variables.values.empty()) {
        if (script.empty())
            return "";
        return "The system's proxy settings ask " + script + ", which this updater does not follow: it connects "
               "directly (set ALL_PROXY to name a proxy).";
    }
    std::string line = "Using the proxy settings of the system, as no proxy variable is set:";
    for (const auto& [name, value] : variables.values) {
        SetProcessVariable(name, value);
        line += " " + name + "=" + value;
    }
    line += ".";
    if (!variables.unfollowed.empty()) {
        line += " Not followed, as no variable can say them:";
        for (const std::string& entry : variables.unfollowed)
            line += " " + entry;
        line += ".";
    }
    if (!script.empty())
        line += " They also ask " + script + ", which this updater does not follow.";
    return line;
}
