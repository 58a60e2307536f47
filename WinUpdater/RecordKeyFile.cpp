/*
 * Joins the two folder parts with the key's name. An empty result means no folder was named, not
 * an empty path.
 */
#include "RecordKeyFile.h"

#include "Runtime.h"

namespace {

constexpr const char* kRecordKeyName = "record-key";

} // namespace

std::string RecordKeyFile()
{
    std::string base, below;
    if (!UserSettingsFolder(base, below))
        return std::string();
    return base + "/" + below + "/" + kRecordKeyName;
}
