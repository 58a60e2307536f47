// A look at a manifest's markup before the XML reader builds it: how deeply its
// elements nest and how many nodes it would make. The reader recurses once a level
// and spends about a hundred bytes a node, so a text that is nested past any real
// manifest, or that would make millions of nodes, is refused here instead of
// exhausting the stack or the memory. Called by FileList::Parse, on whichever
// thread parses.
#pragma once

#include <cstddef>
#include <string>

// A manifest is four levels deep (document, update, files, file); a change-log line
// with markup in it adds a few.
constexpr size_t kManifestDepthLimit = 32;
// Elements, attributes, text runs and comments; a manifest of a million file entries
// with every attribute stays inside.
constexpr size_t kManifestNodeLimit = 7000000;

enum class ManifestShape { Acceptable, TooDeep, TooManyNodes };

// Reads text up to its first NUL byte.
ManifestShape CheckManifestShape(const char* text);

// The line that says why a manifest of that shape is refused.
std::string ManifestShapeText(ManifestShape shape);
