/*
 * Checks that ProxyVariablesFor turns a system proxy setting and its bypass list into the
 * name/value pairs libcurl reads, and lists the bypass entries it cannot express. Each case pairs
 * the two input strings with the expected pairs and leftovers, and the loop checks both.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SystemProxy.h"

// The system's proxy settings said as the variables libcurl reads.
TEST(SystemProxy, SettingsBecomeTheVariablesLibcurlReads)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* proxy;
        const char* bypass;
        Values values;
        std::vector<std::string> unfollowed;
    } const cases[] = {
        {"", "", {}, {}},
        {"", "*.example.org", {}, {}}, // a bypass list alone names no proxy
        {"127.0.0.1:3128", "", {{"ALL_PROXY", "http://127.0.0.1:3128"}}, {}},
        {"https://proxy.example:443", "", {{"ALL_PROXY", "https://proxy.example:443"}}, {}},
        {"http=p1:80;https=p2:443;ftp=p3:21",
         "",
         {{"http_proxy", "http://p1:80"}, {"https_proxy", "http://p2:443"}, {"ftp_proxy", "http://p3:21"}},
         {}},
        {"socks=s:1080", "", {{"ALL_PROXY", "socks4://s:1080"}}, {}},
        {"gopher=g:70", "", {}, {}}, // no scheme libcurl fetches for us
        {"p:8080",
         "*.example.org; intranet <local>;10.*;192.168.*",
         {{"ALL_PROXY", "http://p:8080"},
          {"NO_PROXY", ".example.org,intranet,localhost,127.0.0.1,::1,10.0.0.0/8,192.168.0.0/16"}},
         {}},
        {"p:8080", "*", {{"ALL_PROXY", "http://p:8080"}, {"NO_PROXY", "*"}}, {}},
        {"p:8080",
         "10.1.2.*;ab*c.example;10.*.3;1234.*",
         {{"ALL_PROXY", "http://p:8080"}, {"NO_PROXY", "10.1.2.0/24"}},
         {"ab*c.example", "10.*.3", "1234.*"}},
    };
    for (const Case& c : cases) {
        const ProxyVariables variables = ProxyVariablesFor({c.proxy, c.bypass, ""});
        // Both are ordered vectors, so the pairs must also come in the expected order, such as
        // http, https, then ftp.
        EXPECT_EQ(variables.values, c.values) << c.proxy << " / " << c.bypass;
        EXPECT_EQ(variables.unfollowed, c.unfollowed) << c.proxy << " / " << c.bypass;
    }
}
