// The update manifest (filelist.xml) as the engine reads it: the newest version,
// change-log and note lines, the mirror base URLs and the files with their expected
// CRC-32 (and size and SHA-256 where given). Filled once per run by Parse on the update worker thread, then reduced to
// the outdated files by RemoveUpToDateFiles; its users read the fields directly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TiXmlDocument;
enum class ManifestShape;

// A file's block map beside it on the mirrors: its name (joined to a mirror URL as the
// file's name is), its size and SHA-256. A map that lacks either is not used.
struct BlockMapRef {
    std::string name;
    std::optional<uint64_t> size;
    std::string sha256;
};

// The largest weight a mirror may give: far past any real ratio between a mod team's
// mirrors, and small enough that a run's sums of weighted bytes cannot overflow.
constexpr uint32_t kLargestMirrorWeight = 1000;

// A mirror's weight="N" as the manifest gives it: how large a share of a run's files
// start there. Updaters before it ignore the attribute.
struct MirrorWeight {
    std::optional<uint32_t> value = std::nullopt;         // given, a number up to kLargestMirrorWeight
    std::optional<std::string> unreadable = std::nullopt; // given, but not such a number: its text
};

// The largest size an entry may give: what a file offset (off_t, and the largest file
// XFS holds) can reach, 2^63 - 1 bytes. An entry that claims more is never installed.
constexpr uint64_t kLargestFileSize = (1ull << 63) - 1;

struct FileEntry {
    std::string name;
    std::string localpath; // directory prefix, joined to name with nothing inserted
    uint32_t crc = 0;      // 0: the manifest gave none, so a download cannot be checked
    std::optional<uint64_t> size = std::nullopt; // bytes, where the manifest gives them
    std::string sha256 = std::string(); // lowercase hex where the manifest gives it; a download must match
    // Why a download of this entry cannot be checked (a crc or size the manifest gives
    // that is not a number, a size past kLargestFileSize); null when it can. Such an entry is never installed. A
    // pointer, as nearly every entry has none and a release may list a million.
    std::shared_ptr<const std::string> unreadable = nullptr;
    // Null when the entry names none: most do, so it costs them one pointer.
    std::shared_ptr<const BlockMapRef> map = nullptr;
    // The manifest lists this entry's file again with other checks (MergeDuplicateEntries):
    // which are right cannot be told, so it is never current and never installed.
    bool conflicting = false;
};

class FileList {
public:
    std::list<std::string> mirrors;
    // One per entry of mirrors, in the same order (a list built by hand may have fewer:
    // the rest give none).
    std::list<MirrorWeight> mirrorWeights;
    std::list<FileEntry> files;
    std::string version;
    std::list<std::string> notes;
    std::list<std::string> changelog;
    // A signed release's place in the publisher's order and the end of its validity,
    // as written on "update"; empty when absent. Read only where the manifest is signed.
    std::string sequence;
    std::string expires;
    // "keepdropped" on "update": the publisher asks that no file this release no
    // longer lists be removed (any value but "no", the empty one too); updaters before
    // it ignore it. Unset when the attribute is absent.
    std::optional<std::string> keepDropped;
    bool KeepsDroppedFiles() const { return keepDropped && *keepDropped != "no"; }

    // Reads the manifest text up to its first NUL byte, one entry at a time, so that
    // its parsed tree is never whole (WalkManifest). On success writes the two summary
    // lines to standard output; a failure writes nothing. A text the reader refuses
    // changes nothing; a missing element leaves the fields read before it filled. A
    // text nested too deeply or with too many nodes (CheckManifestShape) is refused
    // before the XML reader sees it.
    bool Parse(const char* text);
    // The same over a document already parsed whole.
    bool ReadDocument(const TiXmlDocument& document);
    // The same, with the summary lines going to summary (none when it is null).
    bool Parse(const char* text, std::ostream* summary);
    // The same; shape tells whether the text was refused for its shape, for a caller
    // that says why (ManifestShapeText).
    bool Parse(const char* text, std::ostream* summary, ManifestShape& shape);
    // The same over a text the list may keep as its scratch space, which saves a copy of it.
    // A refusal not for its shape says in problem, where given, what the text lacks, as
    // the end of a sentence about the manifest ("is not XML at line 3, ...", "has no
    // files element").
    bool Parse(std::string&& text, std::ostream* summary, ManifestShape& shape, std::string* problem = nullptr);
    bool ReadDocument(const TiXmlDocument& document, std::ostream* summary);

    // The weights a run spreads its files by, one per mirror: each as given, 1 for a
    // mirror that gives none or one that cannot be read. Empty when no mirror gives a
    // readable weight, or all weights are 0: then every file starts at the first mirror.
    std::vector<uint32_t> MirrorWeights() const;

    // The two summary lines: the number of files, then of mirrors.
    void WriteSummary(std::ostream& out) const;

    // Drops every entry whose local copy, resolved against installDir, exists and has
    // the listed CRC-32. Entries that are missing, unreadable or refused stay, in order.
    // A long list is read on a few threads at once. The local check (LocalCheck.h) does
    // it; these two are defined there.
    void RemoveUpToDateFiles(const std::string& installDir);
    void RemoveUpToDateFiles();
};

// The manifest's "crc" text as a 32-bit value: optional blanks and sign, decimal
// digits wrapping modulo 2^32, anything else ends the number.
uint32_t ParseCrcText(const char* text);
// True when the "crc" text is a number as the publisher's tool writes one: blanks,
// an optional sign, at least one digit, blanks. Any other text gives a crc that
// cannot be trusted to mean "nothing to check".
bool IsCrcNumber(const char* text);

// The optional "size" text: decimal digits, with blanks around them; anything else
// (or a value past 2^64) counts as no size at all.
std::optional<uint64_t> ParseSizeText(const char* text);
// A mirror's "weight" text: as a size, and at most kLargestMirrorWeight.
std::optional<uint32_t> ParseWeightText(const char* text);
// Why a weight that cannot be read does not count, as the end of a sentence about its
// mirror ("Mirror HOST: " before it).
std::string UnreadableWeightText(const std::string& text);
