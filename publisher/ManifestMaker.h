// Writes a manifest that the updater reads, from the files of a release: the version,
// change log and notes, the mirrors, and per file its name, localpath, CRC-32 and size
// (and SHA-256 for a signed release).
// The text is written as it goes, every name escaped, in the layout TinyXML's printer
// gave it when the manifest was built as a document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReleaseTree.h"

struct ManifestContent {
    std::string version;
    std::vector<std::string> changelog, notes, mirrors;
    // One per mirror, each written as its weight; empty: none is written.
    std::vector<uint32_t> weights;
    // Mirrors that hold one flat folder: name is the file's name, localpath its
    // folders with "\" after each. Otherwise name is the path inside the release.
    bool flat = false;
    // A signed release's place in the order and end of validity; empty: not written.
    std::string sequence, expires;
    // Players keep the files this release no longer lists ("keepdropped" on "update").
    bool keepDropped = false;
};

// A file's block map as make writes it beside the file; empty bytes: the file has none.
struct BlockMapFile {
    std::string bytes;
    std::string sha256;
};

// Checksums every file once, a long list on a few threads at once as the local check
// reads its own (threads, when not 0, in place of that count); progress lines go to
// standard error when it takes a while. False with the reason when a file cannot be
// read, naming the first such in the list's order. Fills in each file's size as it
// reads it, and its SHA-256 (lowercase hex) in the same pass when sha256s is given,
// and its block map when maps is given and the file has at least mapThreshold bytes.
// Every result sits at its file's place, however many threads read them.
bool ChecksumFiles(std::vector<ReleaseFile>& files, std::vector<uint32_t>& crcs, std::vector<std::string>* sha256s,
                   std::string& error, std::vector<BlockMapFile>* maps = nullptr, uint64_t mapThreshold = 0,
                   unsigned threads = 0);

// The manifest's text, with a trailing line break, and a sha256 attribute on each file
// when sha256s is given, and map, mapsize and mapsha256 on each file that has a map;
// false when the flat layout would give two files the same name.
bool ManifestText(const ManifestContent& content, const std::vector<ReleaseFile>& files,
                  const std::vector<uint32_t>& crcs, const std::vector<std::string>* sha256s, std::string& text,
                  std::string& error, const std::vector<BlockMapFile>* maps = nullptr);

// Writes text to path through the updater's temporary name beside it, never through
// a link planted there, so that a failure leaves any previous file as it was.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error);
