#include "ReleaseState.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

constexpr const char* kSequenceKey = "sequence ";
constexpr long kSecondsPerDay = 86400;
// A state is one short line; a file far larger is none of ours.
constexpr size_t kStateLimitBytes = 4096;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string StatePath(const std::string& installDir)
{
    return installDir + "/" + kStateFileName;
}

// The sequence of the first "sequence " line, as KeepAcceptedSequence writes it; none
// when that line holds anything but a decimal number below 2^64, or there is no such line.
std::optional<uint64_t> SequenceIn(const std::string& text)
{
    const std::string key = kSequenceKey;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, key.size(), key) == 0)
            return ParseSizeText(line.c_str() + key.size());
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

bool ParseUtcTime(const std::string& text, std::time_t& time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &year, &month, &day, &hour,
                                         &minute, &second, &used) != 6 || used != 20)
        return false;
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0)
        || hour > 23 || minute > 59 || second > 59)
        return false;
    time = static_cast<std::time_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                        kSecondsPerDay + hour * 3600 + minute * 60 + second);
    return true;
}

std::string UtcTimeText(std::time_t time)
{
    long long days = static_cast<long long>(time) / kSecondsPerDay;
    long long rest = static_cast<long long>(time) % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // Civil date from days, the inverse of DaysFromCivil.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year, month, day, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return text;
}

bool AcceptedSequence(const std::string& installDir, uint64_t& sequence, std::string& problem)
{
    sequence = 0;
    const std::filesystem::path path = std::filesystem::u8path(StatePath(installDir));
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    std::string reason;
    if (status.type() == std::filesystem::file_type::not_found) {
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, failure)))
            return true;
        reason = "it is a link to nothing";
    } else if (failure) {
        reason = failure.message();
    } else if (status.type() != std::filesystem::file_type::regular) {
        reason = status.type() == std::filesystem::file_type::directory ? "it is a folder" : "it is not a file";
    } else {
        std::ifstream in(path, std::ios::binary);
        std::string text(kStateLimitBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        if (in.bad() || (!in.eof() && text.size() <= kStateLimitBytes))
            reason = std::string("it cannot be read: ") + std::strerror(errno);
        else if (text.size() > kStateLimitBytes)
            reason = "it is larger than any state this program writes";
        else if (const std::optional<uint64_t> value = SequenceIn(text))
            sequence = *value;
        else
            reason = "it holds no release sequence";
    }
    if (reason.empty())
        return true;
    problem = std::string("The release state ") + kStateFileName + " in this folder cannot be used (" + reason +
              "), so a new release cannot be told from an older one replayed; the update is refused. To recover, "
              "delete " + kStateFileName + " and update again: the release then offered is taken as the newest.";
    return false;
}

bool KeepAcceptedSequence(const std::string& installDir, uint64_t sequence, std::string& error)
{
    ReplacementFile state(StatePath(installDir), kStateFileName);
    if (!state.Open(false, error))
        return false;
    const std::string text = kSequenceKey + std::to_string(sequence) + "\n";
    if (!state.Write(text.data(), text.size())) {
        state.Discard();
        error = std::string("Cannot write ") + kStateFileName;
        return false;
    }
    return state.Commit(error);
}

std::string JudgeSignedRelease(const FileList& manifest, uint64_t installed, std::time_t now, uint64_t& accepted)
{
    // A signed manifest from before sequences counts as the first release.
    uint64_t sequence = 0;
    if (!manifest.sequence.empty()) {
        const std::optional<uint64_t> value = ParseSizeText(manifest.sequence.c_str());
        if (!value)
            return "The manifest's sequence \"" + manifest.sequence + "\" is not a number; the manifest is refused.";
        sequence = *value;
    }
    if (!manifest.expires.empty()) {
        std::time_t expires = 0;
        if (!ParseUtcTime(manifest.expires, expires))
            return "The manifest's expiry \"" + manifest.expires +
                   "\" is not a time such as 2027-01-15T12:00:00Z; the manifest is refused.";
        if (now >= expires)
            return "The manifest expired on " + manifest.expires +
                   "; the mirrors have not been given a newer release. The manifest is refused.";
    }
    if (sequence < installed)
        return "The manifest is an older release (sequence " + std::to_string(sequence) + ") than one installed here (" +
               std::to_string(installed) + "); the manifest is refused.";
    accepted = sequence;
    return std::string();
}
