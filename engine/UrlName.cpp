/*
 * Turns manifest names and URLs into forms for requests and messages: NameForUrl percent-encodes
 * byte by byte with no library call, while WithoutLogin and HostOf parse through libcurl's URL API
 * and free every string and handle it returns before answering.
 */
#include "UrlName.h"

#include <curl/curl.h>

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
        // A byte becomes '%' and its two upper-case hex digits, high nibble first: 0x20 gives %20,
        // 0xC3 gives %C3.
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

std::string WithoutLogin(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return url;
    std::string shown = url;
    char* text = nullptr;
    // Any failed step keeps the URL as given; clearing user and password with null takes them out
    // of the rebuilt URL.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_set(parsed, CURLUPART_USER, nullptr, 0) == CURLUE_OK
        && curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        shown = text;
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return shown;
}

std::string HostOf(const std::string& url)
{
    std::string host = "(unknown host)";
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return host;
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
        // Only a port written in the URL is added; when none is, the host stands alone.
        if (curl_url_get(parsed, CURLUPART_PORT, &part, 0) == CURLUE_OK) {
            host += std::string(":") + part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    return host;
}
