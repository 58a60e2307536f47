/*
 * Converts between Unix seconds and the manifest's UTC time text, such as 2027-01-15T12:00:00Z. It
 * also keeps the accepted release sequence in the state file under the installation folder and
 * judges a signed manifest against it. JudgeSignedRelease returns an empty string and the sequence
 * to keep when a manifest is acceptable. KeepAcceptedSequence writes that number through a
 * ReplacementFile, and AcceptedSequence reads it back, giving 0 when nothing is stored.
 */
#include "ReleaseState.h"

#include <cstdio>
#include <fstream>

#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

constexpr const char* kSequenceKey = "sequence ";
constexpr long kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day)
{
    // Years are counted from March, so February comes last and a leap day falls at a year's end.
    // For 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 *
    // 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years, so that era counts whole 400-year blocks of 146097 days.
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

} // namespace

bool ParseUtcTime(const std::string& text, std::time_t& time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // The fixed size and %n reaching 20 refuse trailing text and short fields. The ranges of the
    // values are checked below.
    if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &year, &month, &day, &hour,
                                         &minute, &second, &used) != 6 || used != 20)
        return false;
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets a 29th day only in leap years: 2000 has one, 2100 does not.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0)
        || hour > 23 || minute > 59 || second > 59)
        return false;
    // No time zone is involved: the result is seconds since the epoch in UTC.
    time = static_cast<std::time_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                        kSecondsPerDay + hour * 3600 + minute * 60 + second);
    return true;
}

std::string UtcTimeText(std::time_t time)
{
    long long days = static_cast<long long>(time) / kSecondsPerDay;
    long long rest = static_cast<long long>(time) % kSecondsPerDay;
    // Division truncates toward zero, so a negative time borrows a day. -1 gives day -1 and rest
    // 86399, which prints as 1969-12-31T23:59:59Z.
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

uint64_t AcceptedSequence(const std::string& installDir)
{
    // A missing or unreadable file yields no lines and so 0. The first line with the key and a
    // valid number wins, and later ones are ignored.
    std::ifstream in(StatePath(installDir), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::string(kSequenceKey).size(), kSequenceKey) != 0)
            continue;
        if (const std::optional<uint64_t> value = ParseSizeText(line.c_str() + std::string(kSequenceKey).size()))
            return *value;
    }
    return 0;
}

bool KeepAcceptedSequence(const std::string& installDir, uint64_t sequence, std::string& error)
{
    // The new text replaces the file only at Commit; after a failed write the partial file is
    // discarded.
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

// An empty result means accepted and sets accepted; any other text is the refusal message and
// leaves accepted unchanged. An equal sequence passes, so the installed release can be fetched
// again.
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
        // expires is the first second at which the manifest is no longer valid.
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
