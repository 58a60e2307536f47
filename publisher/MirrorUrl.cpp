/*
 * Checks one --mirror URL before make uses it, and compares a new release with the manifest it
 * replaces. CheckMirrorUrl refuses blanks and control characters, a scheme the updater does not
 * fetch, and an empty host. It may append "/" to the URL in place and reports that through note.
 * ReleaseWarnings only builds warning lines and never refuses anything.
 */
#include "MirrorUrl.h"

#include <algorithm>
#include <cctype>

#include "UrlName.h"

namespace {

// DEL is refused, as is every byte up to and including the blank.
constexpr unsigned char kDelete = 0x7F;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool CheckMirrorUrl(std::string& url, std::string& note, std::string& error)
{
    note.clear();
    // Every error text names the URL without its login.
    const std::string shown = WithoutLogin(url);
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == kDelete) {
            error = "--mirror " + shown + ": a blank or control character is not part of a URL; write a blank as %20";
            return false;
        }
    }
    const size_t schemeEnd = url.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? std::string() : Lower(url.substr(0, schemeEnd));
    if (!IsFetchedScheme(scheme)) {
        error = "--mirror " + shown + ": the updater fetches " + FetchedSchemesText() + " URLs only";
        return false;
    }
    const size_t authority = schemeEnd + 3;
    const size_t pathStart = std::min(url.find_first_of("/?#", authority), url.size());
    std::string host = url.substr(authority, pathStart - authority);
    host = host.substr(host.find_last_of('@') == std::string::npos ? 0 : host.find_last_of('@') + 1);
    // A bracketed host keeps everything up to its "]", giving "[::1]"; any other host stops at its
    // first ":", so "example.org:21" gives "example.org".
    host = host.substr(0, host[0] == '[' ? host.find(']') + 1 : host.find(':'));
    if (host.empty()) {
        error = "--mirror " + shown + ": no host";
        return false;
    }
    // A URL with a "?" is left as it is, since "dl.php?file=" must take the file's name straight
    // after the "=".
    if (url.back() != '/' && url.find('?') == std::string::npos) {
        url += '/';
        note = "--mirror " + shown + ": added \"/\" at its end, since each file's path is appended to it";
    }
    return true;
}

std::vector<std::string> ReleaseWarnings(const ReplacedManifest& before, const std::string& version,
                                         const std::vector<std::string>& mirrors)
{
    std::vector<std::string> warnings;
    if (before.version == version)
        warnings.push_back("The version is " + version +
                           ", as in the manifest it replaces: players see no new release number.");
    // Mirrors are compared as exact strings, so a mirror respelled with a trailing "/" counts as
    // dropped.
    for (const std::string& old : before.mirrors) {
        if (std::find(mirrors.begin(), mirrors.end(), old) == mirrors.end())
            warnings.push_back("Mirror " + WithoutLogin(old) + " of the manifest it replaces is no longer listed.");
    }
    return warnings;
}
