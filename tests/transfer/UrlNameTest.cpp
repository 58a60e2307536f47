#include <string>

#include <gtest/gtest.h>

#include "UrlName.h"

TEST(NameForUrl, EncodesWhatWouldChangeTheRequestOnly)
{
    constexpr size_t kNone = std::string::npos;
    struct Case {
        const char* name;
        const char* url;   // after a mirror path
        const char* query; // after a mirror URL that ends in a query
        size_t escape;     // the first "%" passed on as an escape (the publisher refuses the name)
    } const cases[] = {
        {"pak0.pk3", "pak0.pk3", "pak0.pk3", kNone},
        {"maps/glacier.bsp", "maps/glacier.bsp", "maps/glacier.bsp", kNone},
        {"my map.bsp", "my%20map.bsp", "my%20map.bsp", kNone},
        {"a#b?c", "a%23b%3Fc", "a%23b%3Fc", kNone},
        {"caf\xc3\xa9.cfg", "caf%C3%A9.cfg", "caf%C3%A9.cfg", kNone},
        {"tab\there\x7f", "tab%09here%7F", "tab%09here%7F", kNone},
        // A "%" before two hex digits was written as an escape; any other is the name's.
        {"already%20encoded", "already%20encoded", "already%20encoded", 7},
        {"pct%41.txt", "pct%41.txt", "pct%41.txt", 3},
        {"100%%2f", "100%25%2f", "100%25%2f", 4},
        {"rate 100%.cfg", "rate%20100%25.cfg", "rate%20100%25.cfg", kNone},
        {"50%off%4", "50%25off%254", "50%25off%254", kNone},
        {"a&b=c+d;e", "a&b=c+d;e", "a%26b%3Dc%2Bd%3Be", kNone},
        {"q\"<>^`{|}.txt", "q%22%3C%3E%5E%60%7B%7C%7D.txt", "q%22%3C%3E%5E%60%7B%7C%7D.txt", kNone},
        {"maps\\old[1].bsp", "maps\\old[1].bsp", "maps\\old[1].bsp", kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameForUrl(c.name), c.url) << c.name;
        EXPECT_EQ(NameForUrl(c.name, true), c.query) << c.name;
        EXPECT_EQ(FileUrl("http://h/dl.php?file=", c.name), std::string("http://h/dl.php?file=") + c.query);
        EXPECT_EQ(FileUrl("http://h/q/", c.name), std::string("http://h/q/") + c.url);
        EXPECT_EQ(WrittenEscapeAt(c.name), c.escape) << c.name;
    }
}

// A mirror URL written by hand with a raw blank means the blank: it goes encoded, as
// libcurl takes no URL with one. What is already encoded stays as it is.
TEST(FileUrl, BlankInAMirrorUrlGoesEncoded)
{
    struct Case {
        const char* mirror;
        const char* url; // of "my map.bsp" there
    } const cases[] = {
        {"http://h/quorv files/", "http://h/quorv%20files/my%20map.bsp"},
        {"ftp://u:p@h/a b/c d/", "ftp://u:p@h/a%20b/c%20d/my%20map.bsp"},
        {"http://h/quorv%20files/", "http://h/quorv%20files/my%20map.bsp"},
        {"http://h/dl.php?file=", "http://h/dl.php?file=my%20map.bsp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUrl(c.mirror, "my map.bsp"), c.url) << c.mirror;
}

TEST(FetchedSchemes, OnlyHttpAndFtpWithOrWithoutTlsAreFetched)
{
    struct Case {
        const char* url;
        bool fetched, tls, http, ftp;
    } const cases[] = {
        {"http://h/q/", true, false, true, false},
        {"HTTPS://h/q/", true, true, true, false},
        {"https:/h/q/", true, true, true, false}, // as libcurl reads it
        {"ftp://u:p@h/q/", true, false, false, true},
        {"ftps://h:990/q/", true, true, false, true},
        {"file:///etc/passwd", false, false, false, false},
        {"sftp://h/q/", false, false, false, false},
        {"gopher://h/", false, false, false, false},
        {"h/q/", false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string scheme = SchemeOf(c.url);
        EXPECT_EQ(IsFetchedScheme(scheme), c.fetched) << c.url;
        EXPECT_EQ(IsTlsScheme(scheme), c.tls) << c.url;
        EXPECT_EQ(IsHttpUrl(c.url), c.http) << c.url;
        EXPECT_EQ(IsFtpUrl(c.url), c.ftp) << c.url;
    }
    // What libcurl is told, and what the publisher's tool says it accepts.
    EXPECT_EQ(FetchedSchemeList(false), "http,https,ftp,ftps");
    EXPECT_EQ(FetchedSchemeList(true), "https,ftps");
    EXPECT_EQ(FetchedSchemesText(), "http://, https://, ftp:// and ftps://");
}
