#include "TransferSetting.h"

#include <cstdlib>
#include <string>

#include "Updater.h"

namespace {

constexpr const char* kEnvironmentVariable = "QUORV_MAX_TRANSFERS";
constexpr const char* kActiveFtpVariable = "QUORV_FTP_ACTIVE";

} // namespace

int MaxTransfersSetting()
{
    const char* text = std::getenv(kEnvironmentVariable);
    if (text == nullptr || *text == '\0')
        return kDefaultMaxTransfers;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Anything but a whole number in range is ignored rather than guessed at.
    if (*end != '\0' || value < 1 || value > kMostTransfers)
        return kDefaultMaxTransfers;
    return static_cast<int>(value);
}

TransferLimits TransferLimitsSetting()
{
    TransferLimits limits;
    const char* text = std::getenv(kActiveFtpVariable);
    if (text != nullptr && (std::string(text) == "1" || std::string(text) == "0"))
        limits.ftpActive = std::string(text) == "1";
    return limits;
}
