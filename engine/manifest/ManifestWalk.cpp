#include "ManifestWalk.h"

#include <memory>
#include <string>

#include <tinyxml.h>

namespace {

// The reader's own scanning helpers, which it keeps for its node classes.
struct Scan : TiXmlBase {
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// The byte order mark that makes the reader take a text as UTF-8.
constexpr unsigned char kUtf8Mark[] = {0xef, 0xbb, 0xbf};

// Where in the manifest's structure a content loop runs.
enum class Level { Top, Document, Update, Files };

class Walk {
public:
    explicit Walk(ManifestVisitor& visitor) : m_visitor(visitor) {}
    bool Run(const char* p);

private:
    // A node of the kind its first bytes name, as TiXmlNode::Identify picks it.
    std::unique_ptr<TiXmlNode> Identify(const char* p) const;
    // One node inside level: an element on the way to the entries is walked, any other
    // node is parsed whole, shown to the visitor where it is one of interest, and dropped.
    const char* Child(const char* p, Level level);
    // An element walked as TiXmlElement::Parse reads one, its content level inner.
    const char* Walked(const char* p, Level inner);
    // The content after a start tag, as TiXmlElement::ReadValue reads it, then the end tag.
    const char* Content(const char* p, Level level, const std::string& name);
    const char* Fail()
    {
        m_failed = true;
        return nullptr;
    }
    bool Failed() const { return m_failed || m_scratch.Error(); }

    ManifestVisitor& m_visitor;
    // Gives each node parsed alone a document to report its errors to.
    TiXmlDocument m_scratch;
    TiXmlEncoding m_encoding = TIXML_ENCODING_UNKNOWN;
    bool m_failed = false;
    bool m_documentSeen = false, m_updateSeen = false, m_filesSeen = false;
};

bool Walk::Run(const char* p)
{
    if (p == nullptr || *p == '\0')
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    if (bytes[0] == kUtf8Mark[0] && bytes[1] == kUtf8Mark[1] && bytes[2] == kUtf8Mark[2])
        m_encoding = TIXML_ENCODING_UTF8;
    bool anyNode = false;
    p = Scan::SkipWhiteSpace(p, m_encoding);
    // A document reads nodes until something other than a node starts, and ignores the rest.
    while (p != nullptr && *p == '<') {
        p = Child(p, Level::Top);
        anyNode = true;
        if (Failed())
            return false;
        p = Scan::SkipWhiteSpace(p, m_encoding);
    }
    return anyNode && !Failed();
}

std::unique_ptr<TiXmlNode> Walk::Identify(const char* p) const
{
    if (Scan::StringEqual(p, "<?xml", true, m_encoding))
        return std::make_unique<TiXmlDeclaration>();
    if (Scan::StringEqual(p, "<!--", false, m_encoding))
        return std::make_unique<TiXmlComment>();
    if (Scan::StringEqual(p, "<![CDATA[", false, m_encoding)) {
        auto text = std::make_unique<TiXmlText>("");
        text->SetCDATA(true);
        return text;
    }
    if (Scan::StringEqual(p, "<!", false, m_encoding))
        return std::make_unique<TiXmlUnknown>();
    if (Scan::IsAlpha(static_cast<unsigned char>(p[1]), m_encoding) || p[1] == '_')
        return std::make_unique<TiXmlElement>("");
    return std::make_unique<TiXmlUnknown>();
}

const char* Walk::Child(const char* p, Level level)
{
    std::unique_ptr<TiXmlNode> node = Identify(p);
    if (node->Type() == TiXmlNode::TINYXML_ELEMENT) {
        std::string name;
        Scan::ReadName(Scan::SkipWhiteSpace(p + 1, m_encoding), &name, m_encoding);
        if (level == Level::Top && name == "document" && !m_documentSeen) {
            m_documentSeen = true;
            return Walked(p, Level::Document);
        }
        if (level == Level::Document && name == "update" && !m_updateSeen) {
            m_updateSeen = true;
            return Walked(p, Level::Update);
        }
        if (level == Level::Update && name == "files" && !m_filesSeen) {
            m_filesSeen = true;
            return Walked(p, Level::Files);
        }
    }
    TiXmlNode* parsed = m_scratch.LinkEndChild(node.release());
    p = parsed->Parse(p, nullptr, m_encoding);
    // The document's first declaration names the encoding of the rest, where no byte
    // order mark did.
    if (level == Level::Top && m_encoding == TIXML_ENCODING_UNKNOWN && parsed->ToDeclaration() != nullptr) {
        const char* encoding = parsed->ToDeclaration()->Encoding();
        const bool utf8 = *encoding == '\0' || Scan::StringEqual(encoding, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                          Scan::StringEqual(encoding, "UTF8", true, TIXML_ENCODING_UNKNOWN);
        m_encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
    }
    if (!Failed() && parsed->ToElement() != nullptr) {
        if (level == Level::Update)
            m_visitor.UpdateChild(*parsed->ToElement());
        else if (level == Level::Files)
            m_visitor.File(*parsed->ToElement());
    }
    m_scratch.RemoveChild(parsed);
    return p;
}

const char* Walk::Walked(const char* p, Level inner)
{
    p = Scan::SkipWhiteSpace(p, m_encoding);
    if (p == nullptr || *p != '<')
        return Fail();
    p = Scan::SkipWhiteSpace(p + 1, m_encoding);
    std::string name;
    p = Scan::ReadName(p, &name, m_encoding);
    if (p == nullptr || *p == '\0')
        return Fail();
    // Only the update's start tag is of interest; the others' attributes are read and dropped.
    TiXmlElement tag(name);
    const auto opened = [&] {
        if (inner == Level::Update)
            m_visitor.Update(tag);
        else if (inner == Level::Files)
            m_visitor.Files();
    };
    for (;;) {
        p = Scan::SkipWhiteSpace(p, m_encoding);
        if (p == nullptr || *p == '\0')
            return Fail();
        if (*p == '/') {
            if (p[1] != '>')
                return Fail();
            opened();
            return p + 2;
        }
        if (*p == '>') {
            opened();
            return Content(p + 1, inner, name);
        }
        TiXmlAttribute attribute;
        attribute.SetDocument(&m_scratch);
        p = attribute.Parse(p, nullptr, m_encoding);
        if (p == nullptr || *p == '\0' || Failed() || tag.Attribute(attribute.NameTStr()) != nullptr)
            return Fail();
        tag.SetAttribute(attribute.NameTStr(), attribute.ValueStr());
    }
}

const char* Walk::Content(const char* p, Level level, const std::string& name)
{
    const char* withWhiteSpace = p;
    p = Scan::SkipWhiteSpace(p, m_encoding);
    while (p != nullptr && *p != '\0') {
        if (*p != '<') {
            TiXmlNode* text = m_scratch.LinkEndChild(new TiXmlText(""));
            p = text->Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace, nullptr, m_encoding);
            m_scratch.RemoveChild(text);
        } else if (Scan::StringEqual(p, "</", false, m_encoding)) {
            break;
        } else {
            p = Child(p, level);
        }
        if (Failed())
            return nullptr;
        withWhiteSpace = p;
        p = Scan::SkipWhiteSpace(p, m_encoding);
    }
    if (p == nullptr || *p == '\0')
        return Fail();
    // "</name >" ends the element as well as "</name>".
    const std::string endTag = "</" + name;
    if (!Scan::StringEqual(p, endTag.c_str(), false, m_encoding))
        return Fail();
    p = Scan::SkipWhiteSpace(p + endTag.size(), m_encoding);
    if (p == nullptr || *p != '>')
        return Fail();
    return p + 1;
}

} // namespace

bool WalkManifest(const char* text, ManifestVisitor& visitor)
{
    return Walk(visitor).Run(text);
}

void VisitManifestDocument(const TiXmlDocument& document, ManifestVisitor& visitor)
{
    const TiXmlElement* root = document.FirstChildElement("document");
    const TiXmlElement* update = root != nullptr ? root->FirstChildElement("update") : nullptr;
    if (update == nullptr)
        return;
    visitor.Update(*update);
    const TiXmlElement* files = update->FirstChildElement("files");
    for (const TiXmlElement* child = update->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (child != files) {
            visitor.UpdateChild(*child);
            continue;
        }
        visitor.Files();
        for (const TiXmlElement* file = files->FirstChildElement(); file != nullptr; file = file->NextSiblingElement())
            visitor.File(*file);
    }
}

std::string WhyNotXml(const char* text)
{
    const char* start = Scan::SkipWhiteSpace(text, TIXML_ENCODING_UTF8); // byte order marks too
    if (start == nullptr || *start == '\0')
        return "is empty";
    // TinyXML calls a text that starts with no markup an empty document.
    if (*start != '<')
        return "is not XML: it begins with text, not markup";
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
    if (!document.Error())
        return "is not XML";
    std::string words = document.ErrorDesc();
    if (!words.empty() && words.back() == '.')
        words.pop_back(); // the sentence's own full stop ends it
    return "is not XML at line " + std::to_string(document.ErrorRow()) + ", column " +
           std::to_string(document.ErrorCol()) + ": " + words;
}
