#include "RunSummary.h"

#include <cstdio>

namespace {

constexpr double kStep = 1000.0;
// Before this much time a speed says nothing yet.
constexpr double kLeastSeconds = 0.5;

} // namespace

std::string ByteAmount(uint64_t bytes)
{
    if (bytes < kStep)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / kStep;
    size_t unit = 0;
    while (value >= kStep && unit + 1 < sizeof units / sizeof units[0]) {
        value /= kStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string RunProgressLine(const RunProgress& run, double seconds)
{
    std::string line = std::to_string(run.filesDone) + " of " + std::to_string(run.filesTotal) +
                       (run.filesTotal == 1 ? " file, " : " files, ") + ByteAmount(run.bytesDone) + " of " +
                       ByteAmount(run.bytesTotal);
    if (run.bytesTotal > 0)
        line += " (" + std::to_string(run.bytesDone * 100 / run.bytesTotal) + "%)";
    if (seconds > kLeastSeconds && run.bytesDone > 0) {
        const double speed = static_cast<double>(run.bytesDone) / seconds;
        line += ", " + ByteAmount(static_cast<uint64_t>(speed)) + "/s";
        if (run.bytesTotal > run.bytesDone)
            line += ", " + std::to_string(static_cast<long long>((run.bytesTotal - run.bytesDone) / speed + 0.5)) +
                    " s left";
    }
    return line;
}

std::string RunSummaryLine(int filesUpdated, uint64_t bytes, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    return std::to_string(filesUpdated) + (filesUpdated == 1 ? " file" : " files") + " updated, " + ByteAmount(bytes) +
           " in " + time + ".";
}
