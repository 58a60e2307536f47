#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "CommandLine.h"
#include "Modes.h"
#include "RateLimitSetting.h"
#include "Resources.h"
#include "Runtime.h"
#include "Updater.h"

namespace {

// The status of a run that could not start, as for one whose manifest failed.
constexpr int kCannotStart = 2;

} // namespace

int main(int argc, char** argv)
{
    LoadLibrariesFromSystemFolderOnly();
    if (argc > 1)
        UseParentConsole();
    KeepRunningWhenOutputCloses(); // progress on standard output is for whoever still reads it
    CommandLine line;
    const std::string version = VersionValue("ProductName") + " " + VersionValue("ProductVersion");
    if (const std::optional<int> status = ParseCommandLine(argc, argv, version, line))
        return *status;
    if (line.limitRate)
        UseRateLimitFromCommandLine(*line.limitRate);
    // Only a start that may write cleans up after a self-update: --check changes nothing.
    if (line.mode != CommandLine::Mode::Check)
        RemoveReplacedProgram();
    // Before any run: the Updater resolves every path against the working folder.
    if (!line.folder.empty()) {
        std::error_code failure;
        std::filesystem::current_path(line.folder, failure);
        if (failure) {
            std::fprintf(stderr, "QuorvUpdater: cannot work in %s: %s\n", line.folder.c_str(), failure.message().c_str());
            return kCannotStart;
        }
    }
    switch (line.mode) {
    case CommandLine::Mode::Update:
        return RunConsoleMode(line);
    case CommandLine::Mode::Check:
        return RunCheckMode(line);
    case CommandLine::Mode::Window:
        break;
    }
    return RunWindowMode(line.folder.empty());
}
