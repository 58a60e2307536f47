// libFuzzer target: any bytes as a manifest, then every entry it gives through the
// path rule, as an update run would take them; the same bytes as a block map, and a
// map that reads is scanned for in those bytes, as an update run scans an old copy.
// Built in the sanitizer build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BlockMap.h"
#include "BlockMatcher.h"
#include "FileList.h"
#include "LocalPath.h"

namespace {

constexpr uint64_t kLargestFuzzedFile = 1 << 24;

void FuzzBlockMap(const std::string& bytes)
{
    if (bytes.size() < kBlockMapHeaderBytes)
        return;
    // The size the map claims, as an entry would give it (bounded, so a map can read).
    uint64_t fileSize = 0;
    for (int i = 23; i >= 16; --i)
        fileSize = (fileSize << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if (fileSize > kLargestFuzzedFile)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh heap block of exactly the text's bytes and its NUL: a read past it is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzBlockMap(text);
    FileList manifest;
    if (!manifest.Parse(text.c_str(), nullptr))
        return 0;
    std::string resolved;
    for (const FileEntry& entry : manifest.files) {
        PathRefusal refusal = PathRefusal::None;
        if (ResolveLocalPath("/inst", entry.localpath, entry.name, resolved, &refusal))
            (void)SameFileKey(resolved);
        else
            (void)RefusalText(entry.name, refusal);
    }
    return 0;
}
