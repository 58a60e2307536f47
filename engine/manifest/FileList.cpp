/*
 * Turns manifest XML into a FileList. ListReader receives the update element, its children, the
 * files element and each file from WalkManifest or VisitManifestDocument, and collects them into a
 * private FileList. MoveInto hands that list to the target only after the walk has ended.
 * ReadEntry and the number readers turn each file's attributes into a FileEntry, marking an entry
 * unreadable rather than dropping it when its crc or size text cannot be trusted. Parse first
 * refuses text for its shape, then pads it for the XML reader before walking it.
 */
#include "FileList.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include <tinyxml.h>

#include "ManifestShape.h"
#include "ManifestWalk.h"
#include "Sha256.h"

namespace {

// The six C whitespace characters; every number reader here skips them around its digits.
bool IsCrcBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void AssignIfPresent(const TiXmlElement& element, const char* attribute, std::string& target)
{
    if (const char* value = element.Attribute(attribute))
        target = value;
}

// Writes into the same entry each time, so a name or localpath that is left out keeps the previous
// file's value, while crc, size, sha256, unreadable and map are set afresh.
void ReadEntry(const TiXmlElement& file, FileEntry& entry)
{
    AssignIfPresent(file, "name", entry.name);
    AssignIfPresent(file, "localpath", entry.localpath);
    const char* crcText = file.Attribute("crc");
    entry.crc = crcText != nullptr ? ParseCrcText(crcText) : 0u;
    const char* sizeText = file.Attribute("size");
    // A size that is present but not a number becomes no size here, and is marked unreadable just
    // below.
    entry.size = sizeText != nullptr ? ParseSizeText(sizeText) : std::nullopt;
    entry.unreadable.reset();
    // Only the first problem is kept, in this order: crc="abc" reads as 0 and is the reason given,
    // even when the size is bad too.
    if (crcText != nullptr && !IsCrcNumber(crcText))
        entry.unreadable = std::make_shared<const std::string>("its crc \"" + std::string(crcText) + "\" is not a number");
    else if (sizeText != nullptr && !entry.size)
        entry.unreadable = std::make_shared<const std::string>("its size \"" + std::string(sizeText) + "\" is not a number");
    else if (entry.size && *entry.size > kLargestFileSize)
        entry.unreadable = std::make_shared<const std::string>(
            "its size " + std::to_string(*entry.size) + " is more than a file can hold (2^63 - 1 bytes)");
    const char* sha256Text = file.Attribute("sha256");
    entry.sha256 = sha256Text != nullptr ? NormalizedSha256Text(sha256Text) : std::string();
    // A block map is only a way to fetch less: what it lacks turns it off, never the entry.
    const char* mapText = file.Attribute("map");
    const char* mapSizeText = file.Attribute("mapsize");
    const char* mapSha256Text = file.Attribute("mapsha256");
    entry.map.reset();
    if (mapText != nullptr)
        entry.map = std::make_shared<const BlockMapRef>(
            BlockMapRef{mapText, mapSizeText != nullptr ? ParseSizeText(mapSizeText) : std::nullopt,
                        mapSha256Text != nullptr ? NormalizedSha256Text(mapSha256Text) : std::string()});
}

// Reads the manifest's elements as they come into a list of its own, and hands the
// target what the manifest had once the text is read: so that a text the reader
// refuses halfway changes nothing, and a missing element leaves what came before it.
// Names and local paths carry over from the entry before where an entry leaves them
// out, as the format has always read.
class ListReader : public ManifestVisitor {
public:
    // Starts from the target's version, sequence, expiry and keepdropped, so attributes the
    // manifest leaves out keep their earlier values.
    explicit ListReader(const FileList& target)
    {
        m_read.version = target.version;
        m_read.sequence = target.sequence;
        m_read.expires = target.expires;
        m_read.keepDropped = target.keepDropped;
    }

    // Moves what was read into list, in the order the elements are required: the
    // update, its mirrors, its files. False when one of them is missing, and missing
    // says which, as the end of a sentence about the manifest.
    bool MoveInto(FileList& list, std::string& missing)
    {
        // Each step sets missing before its check, so a false return names the first absent
        // element. Lists are appended to the target's own, and fields moved before a failing step
        // stay moved.
        missing = "has no update element inside a document element";
        if (!m_update)
            return false;
        list.version = std::move(m_read.version);
        list.sequence = std::move(m_read.sequence);
        list.expires = std::move(m_read.expires);
        list.keepDropped = std::move(m_read.keepDropped);
        list.changelog.splice(list.changelog.end(), m_read.changelog);
        list.notes.splice(list.notes.end(), m_read.notes);
        missing = "has no mirrors element";
        if (!m_mirrors)
            return false;
        list.mirrors.splice(list.mirrors.end(), m_read.mirrors);
        list.mirrorWeights.splice(list.mirrorWeights.end(), m_read.mirrorWeights);
        missing = "has no files element";
        if (!m_files)
            return false;
        list.files.splice(list.files.end(), m_read.files);
        missing.clear();
        return true;
    }

    void Update(const TiXmlElement& update) override
    {
        m_update = true;
        AssignIfPresent(update, "version", m_read.version);
        AssignIfPresent(update, "sequence", m_read.sequence);
        AssignIfPresent(update, "expires", m_read.expires);
        if (const char* value = update.Attribute("keepdropped"))
            m_read.keepDropped = value;
    }

    void UpdateChild(const TiXmlElement& child) override
    {
        // Only the first child node's text is taken: an empty changelog or notes element adds
        // nothing, and only the first mirrors element is read.
        const TiXmlNode* first = child.FirstChild();
        if (first != nullptr && child.ValueStr() == "changelog")
            m_read.changelog.push_back(first->ValueStr());
        else if (first != nullptr && child.ValueStr() == "notes")
            m_read.notes.push_back(first->ValueStr());
        else if (!m_mirrors && child.ValueStr() == "mirrors")
            ReadMirrors(child);
    }

    // Set even when the files element holds no file, so an empty one still passes MoveInto.
    void Files() override { m_files = true; }

    void File(const TiXmlElement& file) override
    {
        ReadEntry(file, m_entry);
        // A copy goes into the list, and m_entry keeps its values for the next file.
        m_read.files.push_back(m_entry);
    }

private:
    void ReadMirrors(const TiXmlElement& mirrors)
    {
        m_mirrors = true;
        // Declared outside the loop, so a mirror without a url repeats the previous one's, or is
        // empty for the first.
        std::string url;
        for (const TiXmlElement* mirror = mirrors.FirstChildElement(); mirror != nullptr;
             mirror = mirror->NextSiblingElement()) {
            AssignIfPresent(*mirror, "url", url);
            m_read.mirrors.push_back(url);
            // A weight is pushed for every mirror, so both lists stay the same length; an
            // unreadable weight keeps its text for UnreadableWeightText.
            MirrorWeight weight;
            if (const char* text = mirror->Attribute("weight")) {
                weight.value = ParseWeightText(text);
                if (!weight.value)
                    weight.unreadable = text;
            }
            m_read.mirrorWeights.push_back(std::move(weight));
        }
    }

    FileList m_read;
    FileEntry m_entry;
    bool m_update = false, m_mirrors = false, m_files = false;
};

} // namespace

// For example, " -1" gives 0 - 1 = 4294967295, and "12abc" gives 12, the digits before the first
// other character.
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

// For example, " 42\t" passes, while "4 2", "-" and an empty text do not.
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

std::optional<uint64_t> ParseSizeText(const char* text)
{
    while (IsCrcBlank(*text))
        ++text;
    // Unlike a crc, a size takes no sign.
    if (*text < '0' || *text > '9')
        return std::nullopt;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Stops before value * 10 + digit passes UINT64_MAX: 1844674407370955161 takes a final 5
        // but not a 6.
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

std::optional<uint32_t> ParseWeightText(const char* text)
{
    const std::optional<uint64_t> value = ParseSizeText(text);
    // For example, "1000" gives 1000, while "1001" and "-1" give no weight.
    if (!value || *value > kLargestMirrorWeight)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::string UnreadableWeightText(const std::string& text)
{
    return "its weight \"" + text + "\" is not a whole number from 0 to " + std::to_string(kLargestMirrorWeight) +
           ", so it counts as if not given";
}

std::vector<uint32_t> FileList::MirrorWeights() const
{
    // For example, three mirrors with weights 5, unreadable and absent give {5, 1, 1}; a mirror
    // past the end of mirrorWeights also gets 1.
    std::vector<uint32_t> weights;
    bool given = false;
    uint64_t sum = 0;
    auto weight = mirrorWeights.begin();
    for (size_t i = 0; i < mirrors.size(); ++i) {
        const bool listed = weight != mirrorWeights.end();
        const bool readable = listed && weight->value.has_value();
        given = given || readable;
        weights.push_back(readable ? *weight->value : 1u);
        sum += weights.back();
        if (listed)
            ++weight;
    }
    // No readable weight, or readable weights that make the sum 0 (such as {0, 0}), give an empty
    // vector; {0, unreadable} gives {0, 1} and stays.
    if (!given || sum == 0)
        weights.clear();
    return weights;
}

bool FileList::Parse(const char* text)
{
    // This form, and ReadDocument(document), send the summary to standard output.
    return Parse(text, &std::cout);
}

bool FileList::Parse(const char* text, std::ostream* summary)
{
    ManifestShape shape = ManifestShape::Acceptable;
    return Parse(text, summary, shape);
}

bool FileList::Parse(const char* text, std::ostream* summary, ManifestShape& shape)
{
    // Copies the text so that the string overload may cut and pad it.
    std::string padded(text);
    return Parse(std::move(padded), summary, shape);
}

bool FileList::Parse(std::string&& text, std::ostream* summary, ManifestShape& shape, std::string* problem)
{
    std::string ignored;
    // With no problem given, the reason goes into a local string and is dropped.
    std::string& why = problem != nullptr ? *problem : ignored;
    why.clear();
    // Length up to the first NUL; anything after it is cut off below.
    const size_t length = std::strlen(text.c_str());
    shape = CheckManifestShape(text.c_str());
    if (shape != ManifestShape::Acceptable)
        return false;
    // The reader may look a few bytes past the NUL: they must be ours.
    text.resize(length);
    text.append(kXmlReaderOverrun, '\0');
    ListReader reader(*this);
    if (!WalkManifest(text.c_str(), reader)) {
        // WhyNotXml runs only when the caller asked for a reason.
        if (problem != nullptr)
            why = WhyNotXml(text.c_str());
        return false;
    }
    // MoveInto writes the missing element into why; a shape refusal above leaves why empty.
    if (!reader.MoveInto(*this, why))
        return false;
    if (summary != nullptr)
        WriteSummary(*summary);
    return true;
}

bool FileList::ReadDocument(const TiXmlDocument& document)
{
    return ReadDocument(document, &std::cout);
}

bool FileList::ReadDocument(const TiXmlDocument& document, std::ostream* summary)
{
    ListReader reader(*this);
    // Visits the whole parsed tree; the missing-element text is not passed on here.
    VisitManifestDocument(document, reader);
    std::string missing;
    if (!reader.MoveInto(*this, missing))
        return false;
    if (summary != nullptr)
        WriteSummary(*summary);
    return true;
}

void FileList::WriteSummary(std::ostream& out) const
{
    out << "Found " << files.size() << " files " << std::endl;
    out << "Found " << mirrors.size() << " mirrors. " << std::endl;
}
