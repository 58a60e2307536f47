// A manifest name as it goes into a file's URL: the characters that would change what
// the URL asks for (a blank, "#", "?"), control characters and bytes above 0x7F are
// percent-encoded; "/" and everything else, "%" included, stay as they are, so that
// names written already encoded keep working. The local path uses the name unchanged.
#pragma once

#include <string>

std::string NameForUrl(const std::string& name);

// The URL with any account and password taken out, for messages; the URL itself when
// it cannot be read as one.
std::string WithoutLogin(const std::string& url);

// The URL's host, and its port where it gives one, for messages: never its login.
std::string HostOf(const std::string& url);
