// libFuzzer target: any bytes as a manifest, then every entry it gives through the
// path rule, as an update run would take them; the same bytes as a block map, and a
// map that reads is scanned for in those bytes, as an update run scans an old copy.
// The manifest is read one entry at a time; it must read exactly as the XML reader's
// whole document reads, or the fuzzer stops. Built in the sanitizer build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tinyxml.h>

#include "BlockMap.h"
#include "BlockMatcher.h"
#include "FileList.h"
#include "LocalPath.h"
#include "ManifestShape.h"
#include "ManifestWalk.h"

namespace {

void FuzzBlockMap(const std::string& bytes)
{
    if (bytes.size() < kBlockMapHeaderBytes)
        return;
    // The size the map claims, as an entry would give it: any of 2^64, so that the
    // arithmetic on sizes and block counts is tried where it could wrap. A map longer
    // than its entry's limit is never fetched, so never read.
    uint64_t fileSize = 0;
    for (int i = 23; i >= 16; --i)
        fileSize = (fileSize << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if (bytes.size() > BlockMapLimit(fileSize))
        return;
    BlockMap map;
    std::string error;
    if (!ParseBlockMap(bytes, fileSize, map, error))
        return;
    BlockMatcher matcher(map, std::vector<bool>(map.Blocks(), true),
                         [&map](size_t block, const unsigned char*) { return block < map.Blocks(); });
    matcher.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    (void)MissingRanges(map, matcher.Wanted(), 4);
}

bool SameMap(const std::shared_ptr<const BlockMapRef>& a, const std::shared_ptr<const BlockMapRef>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->name == b->name && a->size == b->size && a->sha256 == b->sha256;
}

bool SameEntry(const FileEntry& a, const FileEntry& b)
{
    const bool sameUnreadable = a.unreadable && b.unreadable ? *a.unreadable == *b.unreadable
                                                             : !a.unreadable && !b.unreadable;
    return a.name == b.name && a.localpath == b.localpath && a.crc == b.crc && a.size == b.size &&
           a.sha256 == b.sha256 && sameUnreadable && SameMap(a.map, b.map);
}

bool SameList(const FileList& a, const FileList& b)
{
    if (a.version != b.version || a.sequence != b.sequence || a.expires != b.expires || a.mirrors != b.mirrors ||
        a.notes != b.notes || a.changelog != b.changelog || a.files.size() != b.files.size() ||
        a.MirrorWeights() != b.MirrorWeights())
        return false;
    for (auto i = a.files.begin(), j = b.files.begin(); i != a.files.end(); ++i, ++j) {
        if (!SameEntry(*i, *j))
            return false;
    }
    return true;
}

// The walk's verdict and lists against the XML reader's whole document.
void CompareWithWholeDocument(const std::string& text, bool walked, const FileList& manifest)
{
    if (CheckManifestShape(text.c_str()) != ManifestShape::Acceptable)
        return;
    std::string padded(text.c_str());
    padded.append(kXmlReaderOverrun, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    FileList whole;
    const bool read = !document.Error() && whole.ReadDocument(document, nullptr);
    if (read != walked) {
        std::fprintf(stderr, "the walk %s a text the whole document %s\n", walked ? "read" : "refused",
                     read ? "reads" : "refuses");
        std::abort();
    }
    if (walked && !SameList(manifest, whole)) {
        std::fprintf(stderr, "the walk read other values than the whole document\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh heap block of exactly the text's bytes and its NUL: a read past it is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzBlockMap(text);
    FileList manifest;
    const bool read = manifest.Parse(text.c_str(), nullptr);
    CompareWithWholeDocument(text, read, manifest);
    if (!read)
        return 0;
    std::string resolved;
    for (const FileEntry& entry : manifest.files) {
        PathRefusal refusal = PathRefusal::None;
        if (ResolveLocalPath("/inst", "/inst/QuorvUpdater", entry.localpath, entry.name, resolved, &refusal))
            (void)SameFileKey(resolved);
        else
            (void)RefusalText(entry.name, refusal);
    }
    return 0;
}
