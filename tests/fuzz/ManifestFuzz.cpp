// libFuzzer target: any bytes as a manifest, then every entry it gives through the
// path rule, as an update run would take them. Built in the sanitizer build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FileList.h"
#include "LocalPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh heap block of exactly the text's bytes and its NUL: a read past it is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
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
