/*
 * Reads, judges and writes the release state, a one-line "sequence N" file in the installation
 * folder. AcceptedSequence reads it through OwnFile under a size cap and gives the installed
 * sequence. JudgeSignedRelease weighs a manifest's sequence and expiry against that sequence and
 * the current time. KeepAcceptedSequence then writes the sequence it accepted back through a
 * flushed ReplacementFile. ParseUtcTime and UtcTimeText turn the expiry's text into a time and
 * back with the system's UTC calendar.
 */
#include "ReleaseState.h"

#include <cstdio>
#include <optional>

#include "LocalPath.h"
#include "OwnFile.h"
#include "ReleaseStatePlatform.h"
#include "ReplacementFile.h"

namespace {

constexpr const char* kSequenceKey = "sequence ";
// std::tm counts years from 1900.
constexpr int kTmFirstYear = 1900;
// A state is one short line; a file far larger is none of ours.
constexpr size_t kStateLimitBytes = 4096;

std::string StatePath(const std::string& installDir)
{
    return installDir + "/" + kStateFileName;
}

// The sequence of the first "sequence " line, as KeepAcceptedSequence writes it; none
// when that line holds anything but a decimal number below 2^64, or there is no such line.
std::optional<uint64_t> SequenceIn(const std::string& text)
{
    const std::string key = kSequenceKey;
    // Only the first line starting with "sequence " counts: "sequence x" ends the search with
    // none, and later lines are never tried.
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
    std::tm fields{};
    int used = 0;
    // The length test and %n together demand exactly 20 characters, every one used by the pattern:
    // "2027-01-15T12:00:00Z" passes, while "2027-1-15T12:00:00Z" (19 characters) fails.
    if (text.size() != 20 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &fields.tm_year, &fields.tm_mon,
                                         &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec,
                                         &used) != 6 || used != 20)
        return false;
    // Keeps the fields as written (year 2027, months from 1) for the comparison after the system's
    // round trip.
    const std::tm written = fields;
    fields.tm_year -= kTmFirstYear;
    fields.tm_mon -= 1;
    std::time_t read = 0;
    std::tm back{};
    // The system carries a field past its range over (February 30th is March 2nd): a
    // time that does not give back the fields as written is no time.
    if (!SystemUtcTime(fields, read) || !SystemUtcFields(read, back) || back.tm_year + kTmFirstYear != written.tm_year
        || back.tm_mon + 1 != written.tm_mon || back.tm_mday != written.tm_mday || back.tm_hour != written.tm_hour
        || back.tm_min != written.tm_min || back.tm_sec != written.tm_sec)
        return false;
    time = read;
    return true;
}

std::string UtcTimeText(std::time_t time)
{
    std::tm fields{};
    // Empty text when the system cannot give the fields.
    if (!SystemUtcFields(time, fields))
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.tm_year + kTmFirstYear,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

bool AcceptedSequence(const std::string& installDir, uint64_t& sequence, std::string& problem)
{
    sequence = 0;
    OwnFile file;
    const OwnFile::Kind kind = file.Open(StatePath(installDir));
    // No file means no release was accepted here yet: sequence stays 0 and the check passes.
    if (kind == OwnFile::Kind::Missing)
        return true;
    std::string reason, text;
    if (kind != OwnFile::Kind::Regular)
        reason = file.Problem();
    else if (!file.ReadRest(text, kStateLimitBytes))
        reason = text.size() > kStateLimitBytes ? "it is larger than any state this program writes" : file.Problem();
    else if (const std::optional<uint64_t> value = SequenceIn(text))
        sequence = *value;
    else
        reason = "it holds no release sequence";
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
    // Flushed because no check would catch a state torn by a power cut; one holding no sequence
    // would make AcceptedSequence refuse the next update.
    state.FlushOnCommit();
    // Without resume the temporary file starts empty rather than continuing a leftover.
    if (!state.Open(false, error))
        return false;
    const std::string text = kSequenceKey + std::to_string(sequence) + "\n";
    if (!state.Write(text.data(), text.size())) {
        // Removes the temporary file, so the previous state stays as it was.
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
    // An empty sequence leaves 0, so such a manifest is refused only over an installed sequence
    // above 0.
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
        // A current time equal to the expiry already counts as expired.
        if (now >= expires)
            return "The manifest expired on " + manifest.expires +
                   "; the mirrors have not been given a newer release. The manifest is refused.";
    }
    // An equal sequence passes, so the same release can be installed again. With 7 installed, a
    // manifest of 7 is accepted and one of 6 is refused.
    if (sequence < installed)
        return "The manifest is an older release (sequence " + std::to_string(sequence) + ") than one installed here (" +
               std::to_string(installed) + "); the manifest is refused.";
    // accepted is set only here, on success; a refusal leaves it untouched.
    accepted = sequence;
    return std::string();
}
