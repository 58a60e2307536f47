#include "UrlName.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include <curl/curl.h>

namespace {

struct FetchedScheme {
    const char* name;
    bool tls;  // under TLS from the start
    bool http; // HTTP's requests, byte ranges among them; FTP otherwise
};
constexpr FetchedScheme kFetchedSchemes[] = {
    {"http", false, true},
    {"https", true, true},
    {"ftp", false, false},
    {"ftps", true, false},
};

const FetchedScheme* FindFetched(const std::string& scheme)
{
    for (const FetchedScheme& fetched : kFetchedSchemes) {
        if (scheme == fetched.name)
            return &fetched;
    }
    return nullptr;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "%" and two hex digits at i: an escape the manifest's author wrote.
bool IsWrittenEscape(const std::string& name, size_t i)
{
    return name[i] == '%' && i + 2 < name.size() && IsHexDigit(name[i + 1]) && IsHexDigit(name[i + 2]);
}

// What a request line may carry as it is. Blanks, control characters and bytes past
// ASCII never; "#" and "?" would end the path; the rest of the set is what RFC 3986
// leaves out and strict servers turn away. "\\", "[" and "]" go as before: a Windows
// server takes "\\" for a folder. In a query value the separators of form fields go
// encoded as well.
bool StaysAsItIs(unsigned char c, bool inQuery)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    if (inQuery && std::strchr("&=+;", c) != nullptr)
        return false;
    return std::strchr("#?%\"<>^`{|}", c) == nullptr;
}

} // namespace

std::string FileUrl(const std::string& mirror, const std::string& name)
{
    std::string url;
    url.reserve(mirror.size() + name.size());
    for (const char c : mirror)
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url + NameForUrl(name, mirror.find('?') != std::string::npos);
}

std::string NameForUrl(const std::string& name, bool inQuery)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char raw = name[i];
        const auto c = static_cast<unsigned char>(raw);
        if (!IsWrittenEscape(name, i) && !StaysAsItIs(c, inQuery)) {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        } else {
            url += raw;
        }
    }
    return url;
}

size_t WrittenEscapeAt(const std::string& name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsWrittenEscape(name, i))
            return i;
    }
    return std::string::npos;
}

std::string WithoutLogin(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return url;
    std::string shown = url;
    char* text = nullptr;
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
        if (curl_url_get(parsed, CURLUPART_PORT, &part, 0) == CURLUE_OK) {
            host += std::string(":") + part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    return host;
}

std::string ServerAndLogin(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return std::string();
    std::string key;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        // Each part after its length: no two logins give one key.
        for (const CURLUPart part :
             {CURLUPART_SCHEME, CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
            const bool there = curl_url_get(parsed, part, &text, flags) == CURLUE_OK;
            const std::string value = there ? text : "";
            curl_free(text);
            key += std::to_string(value.size()) + ":" + value;
        }
    }
    curl_url_cleanup(parsed);
    return key;
}

std::string SchemeOf(const std::string& url)
{
    // As libcurl reads the URL, which takes "https:/host" as https: a reading of our
    // own would let such a transfer be redirected out of TLS.
    if (CURLU* parsed = curl_url()) {
        char* part = nullptr;
        const bool read = curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
                          && curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK;
        std::string scheme = read ? part : "";
        curl_free(part);
        curl_url_cleanup(parsed);
        if (read)
            return scheme;
    }
    const size_t end = url.find("://");
    if (end == std::string::npos)
        return std::string();
    std::string scheme = url.substr(0, end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

bool IsFetchedScheme(const std::string& scheme)
{
    return FindFetched(scheme) != nullptr;
}

bool IsTlsScheme(const std::string& scheme)
{
    const FetchedScheme* fetched = FindFetched(scheme);
    return fetched != nullptr && fetched->tls;
}

std::string FetchedSchemeList(bool tlsOnly)
{
    std::string list;
    for (const FetchedScheme& fetched : kFetchedSchemes) {
        if (!tlsOnly || fetched.tls)
            list += (list.empty() ? "" : ",") + std::string(fetched.name);
    }
    return list;
}

std::string FetchedSchemesText()
{
    std::string text;
    const size_t count = std::size(kFetchedSchemes);
    for (size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + std::string(kFetchedSchemes[i].name) + "://";
    return text;
}

bool IsHttpUrl(const std::string& url)
{
    const FetchedScheme* fetched = FindFetched(SchemeOf(url));
    return fetched != nullptr && fetched->http;
}

bool IsFtpUrl(const std::string& url)
{
    const FetchedScheme* fetched = FindFetched(SchemeOf(url));
    return fetched != nullptr && !fetched->http;
}
