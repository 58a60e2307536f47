#include <string>

#include <gtest/gtest.h>

#include "UrlName.h"

TEST(NameForUrl, EncodesWhatWouldChangeTheRequestOnly)
{
    struct Case {
        const char* name;
        const char* url;
    } const cases[] = {
        {"pak0.pk3", "pak0.pk3"},
        {"maps/glacier.bsp", "maps/glacier.bsp"},
        {"my map.bsp", "my%20map.bsp"},
        {"a#b?c", "a%23b%3Fc"},
        {"caf\xc3\xa9.cfg", "caf%C3%A9.cfg"},
        {"tab\there\x7f", "tab%09here%7F"},
        {"already%20encoded", "already%20encoded"},
        {"a&b=c+d;e", "a&b=c+d;e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameForUrl(c.name), c.url) << c.name;
}
