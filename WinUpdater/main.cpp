#include <cstdio>
#include <cstring>

#include "Modes.h"
#include "Resources.h"
#include "Runtime.h"
#include "Updater.h"

namespace {

// A command line the program does not take: a status of its own, apart from a run's.
constexpr int kUsageError = 64; // EX_USAGE

bool IsOption(const char* argument)
{
    for (const char* option : {"--update", "--help", "--version"}) {
        if (std::strcmp(argument, option) == 0)
            return true;
    }
    return false;
}

void PrintHelp()
{
    std::printf("Usage: QuorvUpdater [--update | --help | --version]\n"
                "  (no option)  open the updater window\n"
                "  --update     run one update in the console, without a window\n"
                "  --help       show this help\n"
                "  --version    show the version\n"
                "Exit status of --update: 0 all files up to date, 1 some file could not be\n"
                "updated, 2 the manifest could not be fetched, read or trusted, or another\n"
                "run holds the folder; 64 the command line is not one of the above.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        UseParentConsole();
    RemoveReplacedProgram();
    if (argc == 1)
        return RunWindowMode();
    if (argc == 2 && std::strcmp(argv[1], "--update") == 0)
        return RunConsoleMode();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", VersionValue("ProductName").c_str(), VersionValue("ProductVersion").c_str());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (!IsOption(argv[i])) {
            std::fprintf(stderr, "QuorvUpdater: unknown option '%s' (try --help)\n", argv[i]);
            return kUsageError;
        }
    }
    std::fprintf(stderr, "QuorvUpdater: one option at a time (try --help)\n");
    return kUsageError;
}
