#include "ManifestShape.h"

#include <cctype>
#include <cstring>

namespace {

// Bytes of memory a node of each kind takes once read: for an element,
// kManifestElementCost; for an attribute, a string's own allocation; other nodes are
// dropped as they are read. The text is held once while it is read, and its values once
// more in the list's strings.
constexpr size_t kAttributeCost = 32;
constexpr size_t kOtherNodeCost = 32;
constexpr size_t kTextByteCost = 2;

struct Counts {
    size_t elements = 0, attributes = 0, others = 0;
    size_t Memory(size_t textBytes) const
    {
        return elements * kManifestElementCost + attributes * kAttributeCost + others * kOtherNodeCost +
               textBytes * kTextByteCost;
    }
};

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
const char* StartTag(const char* p, size_t& attributes, bool& selfClosing)
{
    selfClosing = false;
    bool afterEquals = false;
    for (++p; *p != '\0'; ++p) {
        if (*p == '>') {
            selfClosing = p[-1] == '/';
            return p + 1;
        }
        if (*p == '=') {
            ++attributes;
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
    const size_t textBytes = std::strlen(text);
    size_t depth = 0;
    Counts counts;
    const char* p = text;
    while (*p != '\0') {
        if (*p != '<') {
            bool blank = true;
            for (; *p != '\0' && *p != '<'; ++p)
                blank = blank && IsBlank(*p);
            counts.others += blank ? 0 : 1;
        } else if (StartsWith(p, "<!--")) {
            p = Past(p, "-->");
            ++counts.others;
        } else if (StartsWith(p, "<![CDATA[")) {
            p = Past(p, "]]>");
            ++counts.others;
        } else if (StartsWithAnyCase(p, "<?xml")) {
            // The declaration's values are quoted like an element's attributes.
            bool ignored = false;
            p = StartTag(p, counts.attributes, ignored);
            ++counts.others;
        } else if (!StartsElement(p[1]) && p[1] != '/') {
            p = Past(p, ">"); // the reader's unknown markup ends at the first ">"
            ++counts.others;
        } else if (p[1] == '/') {
            p = Past(p, ">");
            depth -= depth > 0 ? 1 : 0;
        } else {
            bool selfClosing = false;
            size_t attributes = 0;
            ++counts.elements;
            p = StartTag(p, attributes, selfClosing);
            if (attributes > kManifestAttributeLimit)
                return ManifestShape::TooManyAttributes;
            counts.attributes += attributes;
            if (!selfClosing && ++depth > kManifestDepthLimit)
                return ManifestShape::TooDeep;
        }
        if (counts.Memory(textBytes) > kManifestMemoryLimit)
            return ManifestShape::TooLarge;
    }
    return ManifestShape::Acceptable;
}

std::string ManifestShapeText(ManifestShape shape)
{
    if (shape == ManifestShape::TooDeep)
        return "The manifest is nested deeper than " + std::to_string(kManifestDepthLimit) +
               " levels; it is refused.";
    if (shape == ManifestShape::TooManyAttributes)
        return "The manifest has an element with more than " + std::to_string(kManifestAttributeLimit) +
               " attributes; it is refused.";
    return "The manifest has too many entries to read within " + std::to_string(kManifestMemoryLimit >> 20) +
           " MiB of memory; it is refused.";
}
