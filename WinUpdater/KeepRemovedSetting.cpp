/*
 * An unset or empty QUORV_KEEP_REMOVED, or the value "0", gives an empty reason, and the files go.
 * Any other value gives the reason, and any value other than "1" also fills warning.
 */
#include "KeepRemovedSetting.h"

#include <cstdlib>

namespace {

constexpr const char* kKeepVariable = "QUORV_KEEP_REMOVED";

} // namespace

std::string KeepRemovedSetting(std::string& warning)
{
    const char* text = std::getenv(kKeepVariable);
    if (text == nullptr || *text == '\0' || std::string(text) == "0")
        return std::string();
    const std::string reason = std::string(kKeepVariable) + " is set";
    if (std::string(text) != "1")
        warning = std::string(kKeepVariable) + "=" + text + " is not 0 or 1; files a release no longer lists are kept.";
    return reason;
}
