/*
 * The command-line value, once stored, overrides everything. Otherwise the environment variable
 * and then the user's setting file are parsed in turn. A value that fails ParseRate adds its
 * reason to warning and falls through to the next source. When both later sources fail, their two
 * warnings are joined with a space.
 */
#include "RateLimitSetting.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

#include "RateLimit.h"
#include "UserSetting.h"

namespace {

constexpr const char* kRateVariable = "QUORV_LIMIT_RATE";
constexpr const char* kRateSettingName = "limit-rate";
constexpr const char* kRateForm = "a number of bytes a second, or with k, M or G after it: 500k, 2M";

// Empty until the command line gives a rate; once set it wins for every later call, even when it
// is 0.
std::optional<uint64_t> g_commandLineRate;

// How many bytes a unit letter stands for, as curl reads it; 0 for none it knows.
uint64_t UnitBytes(char unit)
{
    switch (std::tolower(static_cast<unsigned char>(unit))) {
    case 'k':
        return 1024;
    case 'm':
        return 1024 * 1024;
    case 'g':
        return 1024 * 1024 * 1024;
    default:
        return 0;
    }
}

} // namespace

bool ParseRate(const std::string& text, uint64_t& bytesPerSecond, std::string& why)
{
    size_t digits = 0;
    uint64_t number = 0;
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits) {
        const uint64_t digit = static_cast<uint64_t>(text[digits] - '0');
        // Checks for overflow before multiplying: number * 10 + digit fits only while number <=
        // (max - digit) / 10.
        if (number > (kMost - digit) / 10) {
            why = "too large a rate";
            return false;
        }
        number = number * 10 + digit;
    }
    const std::string unit = text.substr(digits);
    // No suffix means plain bytes, and one letter picks its unit. Anything longer, such as "2MB",
    // gets 0 and is rejected. For example, "2M" gives 2 * 1048576 = 2097152.
    const uint64_t unitBytes = unit.empty() ? 1 : unit.size() == 1 ? UnitBytes(unit[0]) : 0;
    // An empty string or a bare unit such as "k" has no digits and is rejected here.
    if (digits == 0 || unitBytes == 0) {
        why = std::string("not a rate (") + kRateForm + ")";
        return false;
    }
    // Checks the unit multiplication for overflow in the same way, before doing it.
    if (number > kMost / unitBytes) {
        why = "too large a rate";
        return false;
    }
    number *= unitBytes;
    // 0 passes as no limit; any other value must reach kLeastRateLimit.
    if (number != 0 && number < kLeastRateLimit) {
        why = "below the least limit, 1k (0 is no limit)";
        return false;
    }
    bytesPerSecond = number;
    return true;
}

void UseRateLimitFromCommandLine(uint64_t bytesPerSecond)
{
    g_commandLineRate = bytesPerSecond;
}

uint64_t RateLimitSetting(std::string& warning)
{
    if (g_commandLineRate)
        return *g_commandLineRate;
    uint64_t rate = 0;
    std::string why;
    const char* text = std::getenv(kRateVariable);
    if (text != nullptr && *text != '\0') {
        if (ParseRate(text, rate, why))
            return rate;
        warning = std::string(kRateVariable) + "=" + text + " is " + why + "; it is not used.";
    }
    const std::string setting = UserSetting(kRateSettingName);
    if (setting.empty())
        return 0;
    if (ParseRate(setting, rate, why))
        return rate;
    std::string base, path;
    UserSettingPath(kRateSettingName, base, path);
    const std::string line = path + " holds " + setting + ", which is " + why + "; it is not used.";
    warning = warning.empty() ? line : warning + " " + line;
    return 0;
}
