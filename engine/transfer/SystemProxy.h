// The proxy the user set in the system's own settings, for a program that follows them
// as the system's own programs do: on Windows the Internet settings, which every
// WinHTTP program follows, while libcurl reads only the environment. Where no proxy
// variable is set, AdoptSystemProxy puts the settings into this process's environment
// as the variables libcurl reads (ALL_PROXY or one per scheme, and NO_PROXY), so that
// libcurl and ThroughHttpProxy see them alike. Called by the Updater before a run's
// first transfer, on its worker thread, before any transfer runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The settings as the system gives them.
struct SystemProxySettings {
    std::string proxy;  // "host:port", or per scheme: "http=host:port;https=host:port"
    std::string bypass; // hosts, "*.domain", "10.*" or "<local>", between ';' or blanks
    std::string script; // an automatic configuration script's URL, "" when none
};

// The variables that tell libcurl the same, in the order set, and the bypass entries no
// variable can say (a wildcard inside a name).
struct ProxyVariables {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> unfollowed;
};
ProxyVariables ProxyVariablesFor(const SystemProxySettings& settings);

// Adopts the system's settings where no proxy variable is set: the line that says which
// proxy is used and why, or which settings are not followed; "" when there is nothing
// to say (a variable is set, or the settings name no proxy).
std::string AdoptSystemProxy();
