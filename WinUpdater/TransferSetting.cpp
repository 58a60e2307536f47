/*
 * Reads three environment variables. Each falls back to its default when the variable is unset or
 * empty. A malformed value also falls back, and warning is overwritten with the rejected text. The
 * first two functions also name the default used in that warning.
 */
#include "TransferSetting.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Updater.h"

namespace {

constexpr const char* kEnvironmentVariable = "QUORV_MAX_TRANSFERS";
constexpr const char* kActiveFtpVariable = "QUORV_FTP_ACTIVE";
constexpr const char* kSpreadVariable = "QUORV_SPREAD_MIN_BYTES";

} // namespace

int MaxTransfersSetting(std::string& warning)
{
    const char* text = std::getenv(kEnvironmentVariable);
    if (text == nullptr || *text == '\0')
        return kDefaultMaxTransfers;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Anything but a whole number in range is ignored rather than guessed at, and said.
    if (*end != '\0' || end == text || value < 1 || value > kMostTransfers) {
        warning = std::string(kEnvironmentVariable) + "=" + text + " is not a number from 1 to " +
                  std::to_string(kMostTransfers) + "; it is not used (" + std::to_string(kDefaultMaxTransfers) +
                  " transfers at once).";
        return kDefaultMaxTransfers;
    }
    return static_cast<int>(value);
}

uint64_t SpreadMinBytesSetting(std::string& warning)
{
    const char* text = std::getenv(kSpreadVariable);
    if (text == nullptr || *text == '\0')
        return kDefaultSpreadMinBytes;
    char* end = nullptr;
    // Cleared first so that an ERANGE seen afterwards can only come from this strtoull call.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // A leading '-' is rejected by hand, because strtoull accepts it and negates the value, so
    // "-1" would become a huge number.
    if (*end != '\0' || end == text || *text == '-' || errno == ERANGE) {
        warning = std::string(kSpreadVariable) + "=" + text + " is not a number of bytes; it is not used (" +
                  std::to_string(kDefaultSpreadMinBytes) + ").";
        return kDefaultSpreadMinBytes;
    }
    return value;
}

TransferLimits TransferLimitsSetting(std::string& warning)
{
    TransferLimits limits;
    const char* text = std::getenv(kActiveFtpVariable);
    if (text == nullptr || *text == '\0')
        return limits;
    // Only exactly "1" or "0" counts; "yes" or "true" leaves the default in place and warns.
    if (std::string(text) == "1" || std::string(text) == "0")
        limits.ftpActive = std::string(text) == "1";
    else
        warning = std::string(kActiveFtpVariable) + "=" + text + " is not 1 or 0; it is not used.";
    return limits;
}
