/*
 * Holds the platform-neutral helpers: hex text of a digest, and the manifest's sha256 text trimmed
 * and lowercased for comparison.
 */
#include "Sha256.h"

#include <cctype>

#include "Sha256Platform.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

std::string HexOf(const unsigned char* digest, size_t length)
{
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        // The high nibble comes first, so the byte 0xA5 gives "a5", and a 32-byte digest gives 64
        // digits.
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0xF];
    }
    return hex;
}

std::string NormalizedSha256Text(const char* text)
{
    std::string value(text);
    // Casting to unsigned char keeps isspace and tolower defined for bytes above 0x7F.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    size_t first = 0;
    while (first < value.size() && blank(value[first]))
        ++first;
    value.erase(0, first);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}
