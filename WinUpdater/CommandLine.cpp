/*
 * Builds a CLI11 parser whose options write straight into line, runs it through the shared
 * ParseCommandLine overload, and then turns what was given into the final CommandLine.
 * --limit-rate is taken as text and converted only after parsing, so a bad rate comes back as a
 * usage error like any other. The mode is set last from the flag counts, and the window mode then
 * refuses the options that only a console run or a check uses.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include "CommandLineParse.h"
#include "RateLimitSetting.h"

namespace {

// Printed after the options in --help; nothing here reads these variables.
constexpr const char* kFooter =
    "Without --update or --check the updater opens its window.\n"
    "\n"
    "Environment:\n"
    "  QUORV_MANIFEST_URL   the manifest to update from, in place of the built-in one\n"
    "  QUORV_MAX_TRANSFERS  files fetched at once, 1 to 64 (default 8); a mirror that\n"
    "                       speaks HTTP/2 carries up to 100 at once on one connection,\n"
    "                       as many as its server allows (with 1, one at a time)\n"
    "  QUORV_FTP_ACTIVE     1: active FTP, for servers without passive mode; 0: passive\n"
    "  QUORV_SPREAD_MIN_BYTES  the smallest file with a block map fetched from several\n"
    "                       HTTP mirrors at once, in bytes (default 33554432, 32 MiB)\n"
    "  QUORV_KEEP_REMOVED   1: keep the files a release no longer lists (by default\n"
    "                       they are removed, where a player did not change them)\n"
    "  QUORV_LIMIT_RATE     as --limit-rate, where it is not given; without either,\n"
    "                       the line in the user's settings file limit-rate, beside\n"
    "                       the remembered game folder, if there is one\n"
    "  ALL_PROXY, HTTPS_PROXY, http_proxy, NO_PROXY  proxies, as for curl\n"
    "\n"
    "Exit status of --update and --check:\n"
    "  0   every outdated file was updated (--check: none is outdated)\n"
    "  1   some file could not be updated\n"
    "  2   the manifest could not be fetched, read or trusted, another run holds\n"
    "      the folder, or the run could not start\n"
    "  3   --check: an update is due (some file is outdated or missing, or would\n"
    "      be refused); under set -e, 'QuorvUpdater --check || [ $? -eq 3 ]' goes on\n"
    "      whether or not one is due, and stops the script at any other status\n"
    "  64  the command line is not one the updater takes\n"
    "  130 the run was interrupted (Ctrl-C); what arrived is kept for the next run\n"
    "The window: 0 once it closes; 1 when it cannot open (no display).\n";

} // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, const std::string& version, CommandLine& line)
{
    CLI::App app{"Keeps the installed files of the Quorv modification up to date, then starts the game.",
                 "QuorvUpdater"};
    // -V or --version prints version and ends the program with the status the parse returns.
    app.set_version_flag("-V,--version", version);
    app.footer(kFooter);
    CLI::Option* update = app.add_flag("--update", "Run one update in the console, without a window");
    // CLI11 rejects --check together with --update before any count is read, so at most one of the
    // two can be set below.
    CLI::Option* check =
        app.add_flag("--check", "Say what an update would download and change nothing (exit status 3 when one is due)")
            ->excludes(update);
    // The check says nothing in the help: the type already reads DIR.
    app.add_option("-C,--folder", line.folder, "The installation folder (default: the working folder)")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
        ->type_name("DIR");
    // Kept as text so that ParseRate can read the k, M or G unit: "2M" is 2 × 1024 × 1024 =
    // 2097152 bytes a second.
    std::string limitRate;
    CLI::Option* limit =
        app.add_option("--limit-rate", limitRate,
                       "The most the run downloads a second, all its files together, as for curl: bytes, or "
                       "with k, M or G after the number (500k, 2M; 1024-based); 0: no limit")
            ->type_name("RATE");
    app.add_flag("--quiet", line.quiet, "No progress; status lines only when something fails");
    app.add_flag("--list", line.list,
                 "With --check or --update: one line per file on standard output, its name, a tab and, with "
                 "--check, \"outdated\", \"taken\" (a tab and the file it would be copied from), \"removed\" or "
                 "\"kept\" (a tab and why); with --update, as each file ends, what happened: \"updated\", "
                 "\"delta\", \"taken\" (a tab and the file it was copied from) or \"failed\" (a tab and why)");
    // A status here means help or version was printed, or the command line was refused; it is
    // handed back as it is.
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv))
        return status;
    // Without the option, line.limitRate stays empty, which tells it apart from an explicit 0 (no
    // limit).
    if (limit->count() > 0) {
        uint64_t bytesPerSecond = 0;
        std::string why;
        if (!ParseRate(limitRate, bytesPerSecond, why))
            return UsageError(app, "--limit-rate " + limitRate + " is " + why);
        line.limitRate = bytesPerSecond;
    }
    // With neither flag the mode keeps its default, the window.
    if (update->count() > 0)
        line.mode = CommandLine::Mode::Update;
    else if (check->count() > 0)
        line.mode = CommandLine::Mode::Check;
    // The window has no lines to quieten and no files to list.
    if (line.mode == CommandLine::Mode::Window && line.quiet)
        return UsageError(app, "--quiet needs --update or --check");
    // In window mode --list has nothing to list.
    if (line.mode == CommandLine::Mode::Window && line.list)
        return UsageError(app, "--list needs --update or --check");
    return std::nullopt;
}
