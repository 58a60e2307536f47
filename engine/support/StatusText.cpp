#include "StatusText.h"

#include <cstdio>

namespace {

constexpr unsigned char kDelete = 0x7F;
// UTF-8 of U+0080 to U+009F: the lead byte C2, then 80 to 9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80, kC1Last = 0x9F;

std::string Escaped(const char* format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::string VisibleText(const std::string& line)
{
    std::string shown;
    shown.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // For a C2 lead, the code point is the second byte alone, which is then skipped. A C2 at
        // the end of the line, or before any other byte, is copied as it is.
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c < 0x20 || c == kDelete)
            shown += Escaped("\\x%02X", c);
        else if (c == kC1Lead && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= kC1First &&
                 static_cast<unsigned char>(line[i + 1]) <= kC1Last)
            shown += Escaped("\\u%04X", static_cast<unsigned char>(line[++i]));
        else
            shown += line[i];
    }
    return shown;
}
