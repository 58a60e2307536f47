#include "RunSummary.h"

#include <cstdio>

namespace {

// Before this much time a speed says nothing yet.
constexpr double kLeastSeconds = 0.5;

} // namespace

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
