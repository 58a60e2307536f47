#include <cstdio>
#include <cstring>

#include "Modes.h"
#include "Resources.h"
#include "Runtime.h"
#include "Updater.h"

namespace {

// A command line the program does not take: a status of its own, apart from a run's.
constexpr int kUsageError = 64; // EX_USAGE

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool IsOption(const char* argument)
{
    for (const char* option : {"--update", "--version"}) {
        if (std::strcmp(argument, option) == 0)
            return true;
    }
    return IsHelp(argument);
}

void PrintHelp()
{
    std::printf("Usage: QuorvUpdater [--update | --help | --version]\n"
                "  (no option)  open the updater window\n"
                "  --update     run one update in the console, without a window\n"
                "  -h, --help   show this help\n"
                "  --version    show the version\n"
                "\n"
                "Environment:\n"
                "  QUORV_MANIFEST_URL   the manifest to update from, in place of the built-in one\n"
                "  QUORV_MAX_TRANSFERS  files fetched at once, 1 to 64 (default 8)\n"
                "  QUORV_FTP_ACTIVE     1: active FTP, for servers without passive mode; 0: passive\n"
                "  QUORV_KEEP_REMOVED   1: keep the files a release no longer lists (by default\n"
                "                       they are removed, where a player did not change them)\n"
                "  ALL_PROXY, HTTPS_PROXY, http_proxy, NO_PROXY  proxies, as for curl\n"
                "\n"
                "Exit status of --update:\n"
                "  0   every outdated file was updated (or none was outdated)\n"
                "  1   some file could not be updated\n"
                "  2   the manifest could not be fetched, read or trusted, another run holds\n"
                "      the folder, or the run could not start\n"
                "  130 the run was interrupted (Ctrl-C); what arrived is kept for the next run\n"
                "  64  the command line is not one of the above\n");
}

} // namespace

int main(int argc, char** argv)
{
    LoadLibrariesFromSystemFolderOnly();
    if (argc > 1)
        UseParentConsole();
    KeepRunningWhenOutputCloses(); // progress on standard output is for whoever still reads it
    RemoveReplacedProgram();
    if (argc == 1)
        return RunWindowMode();
    if (argc == 2 && std::strcmp(argv[1], "--update") == 0)
        return RunConsoleMode();
    if (argc == 2 && IsHelp(argv[1])) {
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
