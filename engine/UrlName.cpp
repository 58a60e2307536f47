#include "UrlName.h"

namespace {

bool NeedsEncoding(unsigned char c)
{
    return c <= 0x20 || c == 0x7F || c >= 0x80 || c == '#' || c == '?';
}

} // namespace

std::string NameForUrl(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(name.size());
    for (const char raw : name) {
        const auto c = static_cast<unsigned char>(raw);
        if (NeedsEncoding(c)) {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        } else {
            url += raw;
        }
    }
    return url;
}
