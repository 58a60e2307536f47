#include "ManifestShape.h"

#include <cctype>
#include <cstring>

namespace {

// The reader's white space: the C blanks, and between the parts of a tag also the
// UTF-8 byte-order marks, which it skips there.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t MarkLength(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))))
        return 3;
    return 0;
}

// Where the reader takes a name to begin an element: a letter, "_" or any byte past ASCII.
bool StartsElement(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 127;
}

bool StartsWithAnyCase(const char* p, const char* prefix)
{
    for (; *prefix != '\0'; ++p, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*p)) != *prefix)
            return false;
    }
    return true;
}

bool StartsWith(const char* p, const char* prefix)
{
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
}

// Past the first end, or at the text's NUL when there is none.
const char* Past(const char* p, const char* end)
{
    const char* found = std::strstr(p, end);
    return found == nullptr ? p + std::strlen(p) : found + std::strlen(end);
}

// Reads one start tag from its "<"; counts its attributes and tells whether it closes
// itself. Quotes count only where a value starts, as the reader takes them.
const char* StartTag(const char* p, size_t& nodes, bool& selfClosing)
{
    selfClosing = false;
    bool afterEquals = false;
    for (++p; *p != '\0'; ++p) {
        if (*p == '>') {
            selfClosing = p[-1] == '/';
            return p + 1;
        }
        if (*p == '=') {
            ++nodes;
            afterEquals = true;
            continue;
        }
        if (afterEquals && (*p == '"' || *p == '\'')) {
            const char* close = std::strchr(p + 1, *p);
            if (close == nullptr)
                return p + std::strlen(p);
            p = close;
        }
        if (const size_t mark = afterEquals ? MarkLength(p) : 0)
            p += mark - 1;
        else if (!IsBlank(*p))
            afterEquals = false;
    }
    return p;
}

} // namespace

ManifestShape CheckManifestShape(const char* text)
{
    size_t depth = 0, nodes = 0;
    const char* p = text;
    while (*p != '\0') {
        if (*p != '<') {
            bool blank = true;
            for (; *p != '\0' && *p != '<'; ++p)
                blank = blank && IsBlank(*p);
            nodes += blank ? 0 : 1;
        } else if (StartsWith(p, "<!--")) {
            p = Past(p, "-->");
            ++nodes;
        } else if (StartsWith(p, "<![CDATA[")) {
            p = Past(p, "]]>");
            ++nodes;
        } else if (StartsWithAnyCase(p, "<?xml")) {
            // The declaration's values are quoted like an element's attributes.
            bool ignored = false;
            p = StartTag(p, nodes, ignored);
            ++nodes;
        } else if (!StartsElement(p[1]) && p[1] != '/') {
            p = Past(p, ">"); // the reader's unknown markup ends at the first ">"
            ++nodes;
        } else if (p[1] == '/') {
            p = Past(p, ">");
            depth -= depth > 0 ? 1 : 0;
        } else {
            bool selfClosing = false;
            ++nodes;
            p = StartTag(p, nodes, selfClosing);
            if (!selfClosing && ++depth > kManifestDepthLimit)
                return ManifestShape::TooDeep;
        }
        if (nodes > kManifestNodeLimit)
            return ManifestShape::TooManyNodes;
    }
    return ManifestShape::Acceptable;
}

std::string ManifestShapeText(ManifestShape shape)
{
    if (shape == ManifestShape::TooDeep)
        return "The manifest is nested deeper than " + std::to_string(kManifestDepthLimit) +
               " levels; it is refused.";
    return "The manifest has more than " + std::to_string(kManifestNodeLimit) +
           " elements, attributes and texts; it is refused.";
}
