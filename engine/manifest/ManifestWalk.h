// Reads a manifest one XML node at a time, so that a large release's tree is never
// whole in memory: each file entry is parsed, handed over and dropped. Every node is
// parsed by TinyXML's own node classes; the walk repeats only the loops by which its
// document and elements read their content, so a text is accepted or refused exactly
// as a whole-document parse would accept or refuse it. Called on whichever thread
// parses; it keeps no state between calls.
#pragma once

#include <string>

class TiXmlDocument;
class TiXmlElement;

// What a manifest holds, in the text's order. Only the first "document" element at the
// top, the first "update" inside it and the first "files" inside that are looked into.
class ManifestVisitor {
public:
    virtual ~ManifestVisitor() = default;
    // The update element, for its attributes: its children come one by one after it.
    virtual void Update(const TiXmlElement& update) = 0;
    // Each element inside the update except its first "files", whole.
    virtual void UpdateChild(const TiXmlElement& child) = 0;
    // The first "files" element has started; then each element inside it, whole.
    virtual void Files() = 0;
    virtual void File(const TiXmlElement& file) = 0;
};

// False when TinyXML refuses the text. It must stay readable for a few bytes past its
// terminating NUL (kXmlReaderOverrun): the reader steps over a UTF-8 sequence by its
// lead byte's length, also where the text ends inside one.
bool WalkManifest(const char* text, ManifestVisitor& visitor);
constexpr unsigned kXmlReaderOverrun = 8;

// The same visits over a document already parsed whole.
void VisitManifestDocument(const TiXmlDocument& document, ManifestVisitor& visitor);

// Why a text that WalkManifest refused is no manifest, as the end of a sentence about
// it: "is empty", or "is not XML at line 3, column 5: " and TinyXML's own words
// without their full stop. For
// those it parses the text whole, so call it only on the way to reporting a refusal.
std::string WhyNotXml(const char* text);
