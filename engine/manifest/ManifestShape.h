// A look at a manifest's markup before the XML reader parses it: how deeply its
// elements nest, how many attributes one element has, and how much memory reading and
// running it would take. The reader recurses once a level and searches an element's
// attributes one by one for every new one, and every entry becomes a list entry and
// perhaps a download, so a text nested past any real manifest, an element with
// thousands of attributes, or millions of tiny entries would exhaust the stack, the
// processor or the memory: such a text is refused here instead. Called by FileList::Parse, on whichever thread parses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest manifest accepted; a larger one is refused before it fills memory.
constexpr uint64_t kManifestLimitBytes = 64ull * 1024 * 1024;

// A manifest is four levels deep (document, update, files, file); a change-log line
// with markup in it adds a few.
constexpr size_t kManifestDepthLimit = 32;
// A file entry has five; the rest is room for what later releases add.
constexpr size_t kManifestAttributeLimit = 64;
// What reading and running may take: the file list's entries and, for a release that
// is all outdated, a download each; the text itself, and the copies of its values
// (measured on this reader, a little over: bench/README.md). A release's text reaches
// 64 MiB well before this bound.
constexpr size_t kManifestMemoryLimit = size_t(1) << 30;
// What an element takes at the least in that bound: its entry in the file list and the
// download it may become (measured on this reader: bench/README.md). No manifest holds
// more file entries than kManifestMostEntries.
constexpr size_t kManifestElementCost = 800;
constexpr size_t kManifestMostEntries = kManifestMemoryLimit / kManifestElementCost;

enum class ManifestShape { Acceptable, TooDeep, TooManyAttributes, TooLarge };

// Reads text up to its first NUL byte.
ManifestShape CheckManifestShape(const char* text);

// The line that says why a manifest of that shape is refused.
std::string ManifestShapeText(ManifestShape shape);
