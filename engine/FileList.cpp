/*
 * Turns a manifest's XML text, or a TinyXML document built elsewhere, into the list's members:
 * version, sequence and expiry strings, change-log and note lines, mirror URLs and one FileEntry
 * per file element. Parse first refuses a text whose shape CheckManifestShape rejects, then reads
 * a padded private copy and hands the document to Read, which also serves ReadDocument; only
 * Parse's own document is emptied entry by entry while it is read. RemoveUpToDateFiles then drops
 * each entry whose file on disk already has the listed CRC. ParseSizeText is also used for the
 * sequence numbers in the release state.
 */
#include "FileList.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include <tinyxml.h>

#include "DigestFile.h"
#include "LocalPath.h"
#include "ManifestShape.h"
#include "Sha256.h"

namespace {

// How far past a text's end the XML reader may look: the longest UTF-8 sequence, twice.
constexpr size_t kReaderOverrun = 8;

// The same six bytes that isspace accepts in the C locale, without depending on the current
// locale.
bool IsCrcBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text, comment and other non-element nodes never match, even when their value equals name.
bool NameIs(const TiXmlNode& node, const char* name)
{
    return node.Type() == TiXmlNode::TINYXML_ELEMENT && node.ValueStr() == name;
}

// An absent attribute leaves target as it was, so a target reused across calls keeps its earlier
// value.
void AssignIfPresent(const TiXmlElement& element, const char* attribute, std::string& target)
{
    if (const char* value = element.Attribute(attribute))
        target = value;
}

} // namespace

// Takes an optional sign and the leading digits, and stops at the first other byte, so "12ab"
// gives 12 and "" gives 0. Unsigned arithmetic wraps modulo 2^32, so "-1" gives 4294967295 and
// "4294967296" gives 0. IsCrcNumber decides separately whether the text was a number at all.
uint32_t ParseCrcText(const char* text)
{
    while (IsCrcBlank(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    return negative ? 0u - value : value;
}

// True only for blanks, an optional sign, at least one digit and trailing blanks: " 42 " and "-7"
// pass, while "+" and "4 2" fail. It sets no upper bound, so it also accepts texts that
// ParseCrcText wraps.
bool IsCrcNumber(const char* text)
{
    while (IsCrcBlank(*text))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    while (*text >= '0' && *text <= '9')
        ++text;
    while (IsCrcBlank(*text))
        ++text;
    return *text == '\0';
}

// Unlike the CRC parser, it accepts no sign and requires the whole text to be one number between
// blanks. It returns nullopt for an empty, signed or trailing text and for any value past
// UINT64_MAX.
std::optional<uint64_t> ParseSizeText(const char* text)
{
    while (IsCrcBlank(*text))
        ++text;
    if (*text < '0' || *text > '9')
        return std::nullopt;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // The test runs before the multiply. With value 1844674407370955161 and digit 6,
        // (UINT64_MAX - 6) / 10 is 1844674407370955160, so "18446744073709551616" is refused,
        // while a final digit 5 still passes.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    while (IsCrcBlank(*text))
        ++text;
    if (*text != '\0')
        return std::nullopt;
    return value;
}

// Sends the found-files summary to standard output.
bool FileList::Parse(const char* text)
{
    return Parse(text, &std::cout);
}

bool FileList::Parse(const char* text, std::ostream* summary)
{
    ManifestShape shape = ManifestShape::Acceptable;
    return Parse(text, summary, shape);
}

// shape says why a text was refused; it stays Acceptable when false comes from the XML reader or
// from a missing required element.
bool FileList::Parse(const char* text, std::ostream* summary, ManifestShape& shape)
{
    // The raw text is checked before any copy or parse, so a refused text never reaches the
    // reader.
    shape = CheckManifestShape(text);
    if (shape != ManifestShape::Acceptable)
        return false;
    // The reader steps over a UTF-8 sequence by its lead byte's length, also where the
    // text ends inside one, and so reads a few bytes past the NUL: they must be ours.
    const size_t length = std::strlen(text);
    std::string padded;
    padded.reserve(length + kReaderOverrun);
    padded.assign(text, length);
    padded.append(kReaderOverrun, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // Swapping with an empty string releases the buffer itself, which clear would keep allocated.
    std::string().swap(padded); // the document holds copies of everything it needs
    // The reader's error state, not its end position: that is null for a good text
    // that ends exactly at its last closing tag.
    if (document.Error())
        return false;
    // true lets Read take each file element out of this private document once it has been copied.
    return Read(document, summary, true);
}

bool FileList::ReadDocument(const TiXmlDocument& document)
{
    return ReadDocument(document, &std::cout);
}

// The caller's document is only read, never changed, so the whole tree and the list coexist in
// memory.
bool FileList::ReadDocument(const TiXmlDocument& document, std::ostream* summary)
{
    return Read(document, summary, false);
}

// Needs document, then update, then both mirrors and files, nested in that way, and returns false
// when one is missing. The members are appended to, not replaced.
bool FileList::Read(const TiXmlDocument& document, std::ostream* summary, bool ownDocument)
{
    const TiXmlElement* root = document.FirstChildElement("document");
    if (root == nullptr)
        return false;
    const TiXmlElement* update = root->FirstChildElement("update");
    if (update == nullptr)
        return false;

    AssignIfPresent(*update, "version", version);
    AssignIfPresent(*update, "sequence", sequence);
    AssignIfPresent(*update, "expires", expires);
    // Only the value of an element's first child node is kept; elements with no children are
    // skipped.
    for (const TiXmlNode* node = update->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const TiXmlNode* first = node->FirstChild();
        if (first == nullptr)
            continue;
        if (NameIs(*node, "changelog"))
            changelog.push_back(first->ValueStr());
        else if (NameIs(*node, "notes"))
            notes.push_back(first->ValueStr());
    }

    const TiXmlElement* mirrorsElement = update->FirstChildElement("mirrors");
    if (mirrorsElement == nullptr)
        return false;
    std::string url;
    // Every child element of mirrors counts as a mirror, whatever its name.
    for (const TiXmlElement* mirror = mirrorsElement->FirstChildElement(); mirror != nullptr;
         mirror = mirror->NextSiblingElement()) {
        AssignIfPresent(*mirror, "url", url);
        mirrors.push_back(url);
    }

    const TiXmlElement* filesElement = update->FirstChildElement("files");
    if (filesElement == nullptr)
        return false;
    // One entry is reused for every element and copied into files each time. The crc, size,
    // unreadable, sha256 and map fields are set anew for each element.
    FileEntry entry;
    const TiXmlElement* next = nullptr;
    for (const TiXmlElement* file = filesElement->FirstChildElement(); file != nullptr; file = next) {
        // Taken before the removal below, because RemoveChild deletes file together with its
        // subtree.
        next = file->NextSiblingElement();
        AssignIfPresent(*file, "name", entry.name);
        AssignIfPresent(*file, "localpath", entry.localpath);
        const char* crcText = file->Attribute("crc");
        // An absent crc becomes 0 and is not reported as unreadable.
        entry.crc = crcText != nullptr ? ParseCrcText(crcText) : 0u;
        const char* sizeText = file->Attribute("size");
        entry.size = sizeText != nullptr ? ParseSizeText(sizeText) : std::nullopt;
        entry.unreadable.clear();
        // Only the first bad attribute is recorded. The entry is still kept, with unreadable
        // saying why.
        if (crcText != nullptr && !IsCrcNumber(crcText))
            entry.unreadable = "its crc \"" + std::string(crcText) + "\" is not a number";
        else if (sizeText != nullptr && !entry.size)
            entry.unreadable = "its size \"" + std::string(sizeText) + "\" is not a number";
        const char* sha256Text = file->Attribute("sha256");
        entry.sha256 = sha256Text != nullptr ? NormalizedSha256Text(sha256Text) : std::string();
        // A block map is only a way to fetch less: what it lacks turns it off, never the entry.
        const char* mapText = file->Attribute("map");
        const char* mapSizeText = file->Attribute("mapsize");
        const char* mapSha256Text = file->Attribute("mapsha256");
        entry.map.reset();
        if (mapText != nullptr)
            entry.map = std::make_shared<const BlockMapRef>(
                BlockMapRef{mapText, mapSizeText != nullptr ? ParseSizeText(mapSizeText) : std::nullopt,
                            mapSha256Text != nullptr ? NormalizedSha256Text(mapSha256Text) : std::string()});
        files.push_back(entry);
        // A document of the parse's own gives each entry's node back as it is read, so
        // the parsed document and the list are not both whole at once.
        if (ownDocument)
            const_cast<TiXmlElement*>(filesElement)->RemoveChild(const_cast<TiXmlElement*>(file));
    }

    if (summary != nullptr)
        WriteSummary(*summary);
    return true;
}

void FileList::WriteSummary(std::ostream& out) const
{
    out << "Found " << files.size() << " files " << std::endl;
    out << "Found " << mirrors.size() << " mirrors. " << std::endl;
}

bool ComputeFileCrc(const std::string& path, uint32_t& crc)
{
    FileDigest digest;
    if (!DigestFile(path, digest))
        return false;
    crc = digest.Crc();
    return true;
}

// Entries whose path is refused, whose file cannot be digested or whose CRC differs all stay in
// the list. next is taken first because erasing makes it invalid.
void FileList::RemoveUpToDateFiles(const std::string& installDir)
{
    std::string path;
    for (auto it = files.begin(); it != files.end();) {
        const auto next = std::next(it);
        uint32_t crc = 0;
        if (ResolveLocalPath(installDir, it->localpath, it->name, path) && ComputeFileCrc(path, crc)
            && crc == it->crc)
            files.erase(it);
        it = next;
    }
}

// Resolves against the working directory, so the result depends on where the program was started.
void FileList::RemoveUpToDateFiles()
{
    RemoveUpToDateFiles(CurrentDirectory());
}
