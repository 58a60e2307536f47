#include "RunSummary.h"

#include <cstdio>

namespace {

// Before this much time a speed says nothing yet.
constexpr double kLeastSeconds = 0.5;
// From this many seconds left on, the caption counts minutes.
constexpr long long kSecondsPerMinute = 60;

std::string FilesPart(const RunProgress& run)
{
    return std::to_string(run.filesDone) + " of " + std::to_string(run.filesTotal) +
           (run.filesTotal == 1 ? " file" : " files");
}

std::string PercentPart(const RunProgress& run)
{
    return std::to_string(run.bytesDone * 100 / run.bytesTotal) + "%";
}

// Bytes a second over the file pass so far; 0 while there is none to tell yet.
double Speed(const RunProgress& run, double seconds)
{
    return seconds > kLeastSeconds && run.bytesDone > 0 ? static_cast<double>(run.bytesDone) / seconds : 0;
}

// Whole seconds until the last byte at that speed; -1 when there is nothing left or no speed.
long long SecondsLeft(const RunProgress& run, double speed)
{
    if (speed <= 0 || run.bytesTotal <= run.bytesDone)
        return -1;
    return static_cast<long long>((run.bytesTotal - run.bytesDone) / speed + 0.5);
}

// A rate limit as it was most likely written: "2 MiB/s", "500 KiB/s", "1500 bytes/s".
std::string RateText(uint64_t bytesPerSecond)
{
    constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
    if (bytesPerSecond % kMiB == 0)
        return std::to_string(bytesPerSecond / kMiB) + " MiB/s";
    if (bytesPerSecond % kKiB == 0)
        return std::to_string(bytesPerSecond / kKiB) + " KiB/s";
    return std::to_string(bytesPerSecond) + " bytes/s";
}

} // namespace

std::string RunProgressLine(const RunProgress& run, double seconds)
{
    std::string line = FilesPart(run) + ", " + ByteAmount(run.bytesDone) + " of " + ByteAmount(run.bytesTotal);
    if (run.bytesTotal > 0)
        line += " (" + PercentPart(run) + ")";
    const double speed = Speed(run, seconds);
    if (speed > 0) {
        line += ", " + ByteAmount(static_cast<uint64_t>(speed)) + "/s";
        const long long left = SecondsLeft(run, speed);
        if (left >= 0)
            line += ", " + std::to_string(left) + " s left";
    }
    return line;
}

std::string RunCaptionLine(const RunProgress& run, double seconds)
{
    std::string line = FilesPart(run);
    if (run.bytesTotal > 0)
        line += ", " + PercentPart(run);
    const long long left = SecondsLeft(run, Speed(run, seconds));
    if (left >= kSecondsPerMinute)
        line += ", " + std::to_string((left + kSecondsPerMinute / 2) / kSecondsPerMinute) + " min left";
    else if (left >= 0)
        line += ", " + std::to_string(left) + " s left";
    return line;
}

std::string RunSummaryLine(int filesUpdated, uint64_t bytes, double seconds, int filesRemoved, uint64_t rateLimit)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    const std::string removed = filesRemoved > 0 ? std::to_string(filesRemoved) + " removed, " : std::string();
    return std::to_string(filesUpdated) + (filesUpdated == 1 ? " file" : " files") + " updated, " + removed +
           ByteAmount(bytes) + " in " + time + (rateLimit > 0 ? ", limited to " + RateText(rateLimit) : "") + ".";
}
