// A manifest name as it goes into a file's URL. What a request path may not hold as it
// is (a blank, "#", "?", a quote, "<", ">", "^", "`", "{", "|", "}", control characters,
// bytes above 0x7F) is percent-encoded; letters, digits, "/" and the rest stay.
// A "%" stays only where two hex digits follow it, so that names written already
// encoded ("my%20map.bsp") keep working; any other "%" is a name's own ("rate 100%.cfg")
// and goes as "%25". After a mirror URL that ends in a query ("dl.php?file="), the name
// is a query value: "&", "=", "+" and ";" are encoded too, so that it arrives whole.
// The local path uses the name unchanged.
#pragma once

#include <cstddef>
#include <string>

std::string NameForUrl(const std::string& name, bool inQuery = false);
// The URL of a name on a mirror: the mirror URL followed by the encoded name. A raw
// blank in a hand-written mirror URL goes as "%20": libcurl refuses a URL with one.
std::string FileUrl(const std::string& mirror, const std::string& name);
// Where name holds a "%" and two hex digits, which NameForUrl passes on as an escape
// the author wrote; npos when nowhere. The publisher's tool refuses such a name: the
// mirrors hold the file under the name as it is, not under what the escape stands for.
size_t WrittenEscapeAt(const std::string& name);

// The URL with any account and password taken out, for messages; the URL itself when
// it cannot be read as one.
std::string WithoutLogin(const std::string& url);

// The URL's host, and its port where it gives one, for messages: never its login.
std::string HostOf(const std::string& url);
// The URL's scheme, host, port and login, to tell whether two URLs log in to one server
// with one account; it holds the password, so it never goes into a message. Empty when
// the URL cannot be read.
std::string ServerAndLogin(const std::string& url);

// The URL's scheme in lower case ("ftp", "https"), empty when it names none.
std::string SchemeOf(const std::string& url);

// The schemes the updater fetches are http, https, ftp and ftps, the one list for the
// transfers, their redirects, the delta and the publisher's tool: a manifest, a mirror
// or a redirect may name no other (never file://: an unsigned manifest could copy the
// player's own files into the game folder). Each takes a scheme as SchemeOf gives it.
bool IsFetchedScheme(const std::string& scheme);
// https and ftps: the transfer is under TLS from its start.
bool IsTlsScheme(const std::string& scheme);
// The fetched schemes as libcurl's protocol options take them ("http,https,ftp,ftps");
// tlsOnly: only those under TLS.
std::string FetchedSchemeList(bool tlsOnly);
// The fetched schemes as a message names them: "http://, https://, ftp:// and ftps://".
std::string FetchedSchemesText();
// An http:// or https:// URL: one that byte ranges can be asked of.
bool IsHttpUrl(const std::string& url);
// An ftp:// or ftps:// URL.
bool IsFtpUrl(const std::string& url);
