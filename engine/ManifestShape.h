// A look at a manifest's markup before the XML reader builds it: how deeply its
// elements nest, how many attributes one element has, and how much memory reading
// it would take. The reader recurses once a level, searches an element's attributes
// one by one for every new one, and keeps the whole document in memory, so a text
// nested past any real manifest, an element with thousands of attributes, or millions
// of nodes would exhaust the stack, the processor or the memory: such a text is
// refused here instead. Called by FileList::Parse, on whichever thread parses.
#pragma once

#include <cstddef>
#include <string>

// A manifest is four levels deep (document, update, files, file); a change-log line
// with markup in it adds a few.
constexpr size_t kManifestDepthLimit = 32;
// A file entry has five; the rest is room for what later releases add.
constexpr size_t kManifestAttributeLimit = 64;
// What reading may take: the reader's nodes, the file list's copies and the text
// itself, estimated from their counts (measured on this reader, a little over). Some
// 290,000 file entries of a signed manifest fit, or 700,000 without attributes.
constexpr size_t kManifestMemoryLimit = 640u << 20;

enum class ManifestShape { Acceptable, TooDeep, TooManyAttributes, TooLarge };

// Reads text up to its first NUL byte.
ManifestShape CheckManifestShape(const char* text);

// The line that says why a manifest of that shape is refused.
std::string ManifestShapeText(ManifestShape shape);
