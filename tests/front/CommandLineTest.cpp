#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "CommandLineParse.h"
#include "TempDir.h"

namespace {

constexpr const char* kFolder = "@"; // stands for a folder that exists, made by the test

std::vector<char*> Arguments(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return argv;
}

} // namespace

TEST(UpdaterCommandLine, ReadsEveryFormAndRefusesWhatItDoesNotTake)
{
    TempDir folder;
    using Mode = CommandLine::Mode;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> status; // empty: the program goes on
        Mode mode;
        bool folderGiven, quiet, list;
        const char* said; // in the output (standard output for 0, standard error for 64)
        std::optional<uint64_t> rate = std::nullopt; // --limit-rate's bytes a second
    } const cases[] = {
        {{}, std::nullopt, Mode::Window, false, false, false, ""},
        {{"--update"}, std::nullopt, Mode::Update, false, false, false, ""},
        {{"--check"}, std::nullopt, Mode::Check, false, false, false, ""},
        {{"--update", "--quiet"}, std::nullopt, Mode::Update, false, true, false, ""},
        {{"--check", "--list", "--quiet"}, std::nullopt, Mode::Check, false, true, true, ""},
        {{"--update", "--list"}, std::nullopt, Mode::Update, false, false, true, ""},
        {{"-C", kFolder, "--update"}, std::nullopt, Mode::Update, true, false, false, ""},
        {{"--folder", kFolder, "--check"}, std::nullopt, Mode::Check, true, false, false, ""},
        {{"--folder=@", "--check"}, std::nullopt, Mode::Check, true, false, false, ""},
        {{"-C", kFolder}, std::nullopt, Mode::Window, true, false, false, ""},
        {{"-h"}, 0, Mode::Window, false, false, false, "--check"},
        {{"--help"}, 0, Mode::Window, false, false, false, "Exit status"},
        {{"-V"}, 0, Mode::Window, false, false, false, "Quorv Updater 9.8"},
        {{"--version"}, 0, Mode::Window, false, false, false, "Quorv Updater 9.8"},
        {{"--bogus"}, kUsageError, Mode::Window, false, false, false, "unknown option '--bogus'"},
        {{"--update", "--bogus=1"}, kUsageError, Mode::Window, false, false, false, "unknown option '--bogus'"},
        {{"-x", "--update"}, kUsageError, Mode::Window, false, false, false, "unknown option '-x'"},
        {{"--update", "--check"}, kUsageError, Mode::Window, false, false, false, "--update excludes --check"},
        {{"--quiet"}, kUsageError, Mode::Window, false, false, false, "--quiet needs --update or --check"},
        {{"--list"}, kUsageError, Mode::Window, false, false, false, "--list needs --update or --check"},
        {{"-C", kFolder, "--list"}, kUsageError, Mode::Window, false, false, false, "--list needs --update or --check"},
        {{"-C"}, kUsageError, Mode::Window, false, false, false, "QuorvUpdater: -C needs a folder (try --help)"},
        {{"--update", "--folder"}, kUsageError, Mode::Window, false, false, false, "--folder needs a folder ("},
        {{"--folder", "--update"}, kUsageError, Mode::Window, false, false, false, "--folder needs a folder ("},
        {{"--update", "--limit-rate"}, kUsageError, Mode::Window, false, false, false, "--limit-rate needs a rate ("},
        {{"--update", "--limit-rate", "500k"}, std::nullopt, Mode::Update, false, false, false, "", 512000},
        {{"--limit-rate=2M"}, std::nullopt, Mode::Window, false, false, false, "", 2097152},
        {{"--limit-rate", "1g", "--check"}, std::nullopt, Mode::Check, false, false, false, "", 1073741824},
        {{"--limit-rate", "1024", "--update"}, std::nullopt, Mode::Update, false, false, false, "", 1024},
        {{"--limit-rate", "0", "--update"}, std::nullopt, Mode::Update, false, false, false, "", 0},
        {{"--limit-rate", "2X"}, kUsageError, Mode::Window, false, false, false, "--limit-rate 2X is not a rate"},
        {{"--limit-rate", "2MB"}, kUsageError, Mode::Window, false, false, false, "--limit-rate 2MB is not a rate"},
        {{"--limit-rate", "k"}, kUsageError, Mode::Window, false, false, false, "--limit-rate k is not a rate"},
        {{"--limit-rate", "1.5M"}, kUsageError, Mode::Window, false, false, false, "--limit-rate 1.5M is not a rate"},
        {{"--limit-rate", "1023"}, kUsageError, Mode::Window, false, false, false, "below the least limit, 1k"},
        {{"--limit-rate", "99999999999999999999"}, kUsageError, Mode::Window, false, false, false, "too large"},
        {{"--limit-rate", "20000000000G"}, kUsageError, Mode::Window, false, false, false, "too large"},
        {{"-C", "/nonexistent/quorv", "--update"}, kUsageError, Mode::Window, false, false, false, "/nonexistent/quorv"},
        {{"--", "--update"}, kUsageError, Mode::Window, false, false, false, "--update"},
        {{"stray"}, kUsageError, Mode::Window, false, false, false, "stray"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"QuorvUpdater"};
        for (const std::string& argument : c.arguments)
            words.push_back(argument == kFolder ? folder.Path()
                                                : argument == "--folder=@" ? "--folder=" + folder.Path() : argument);
        std::vector<char*> argv = Arguments(words);
        CommandLine line;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<int> status =
            ParseCommandLine(static_cast<int>(argv.size()), argv.data(), "Quorv Updater 9.8", line);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string shown = words.size() > 1 ? words[1] : "(none)";
        EXPECT_EQ(status, c.status) << shown << err;
        EXPECT_NE((status == 0 ? out : err).find(c.said), std::string::npos) << shown << ": " << out << err;
        if (status)
            continue;
        EXPECT_TRUE(err.empty()) << shown << ": " << err;
        EXPECT_EQ(line.mode, c.mode) << shown;
        EXPECT_EQ(line.folder, c.folderGiven ? folder.Path() : "") << shown;
        EXPECT_EQ(line.quiet, c.quiet) << shown;
        EXPECT_EQ(line.list, c.list) << shown;
        EXPECT_EQ(line.limitRate, c.rate) << shown;
    }
}

// The publisher's tool reads its commands through the same parse: an unknown option
// is named before any requirement the command has, wherever it stands.
TEST(CommandLineParse, NamesTheUnknownOptionBeforeAMissingRequirement)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* said;
    } const cases[] = {
        {{"make", "--bogus"}, kUsageError, "unknown option '--bogus'"},
        {{"--bogus", "make"}, kUsageError, "unknown option '--bogus'"},
        {{"make", "dir", "--release-version", "1", "-q"}, kUsageError, "unknown option '-q'"},
        {{"make", "--mirror=x", "--output=y", "--frob=z"}, kUsageError, "unknown option '--frob'"},
        {{"make", "dir"}, kUsageError, "--release-version is required"},
        {{"make", "--", "--bogus"}, kUsageError, "--release-version is required"},
        {{"make", "dir", "--release-version"}, kUsageError, "Tool: --release-version needs a value (try --help)"},
        {{"make", "dir", "-o", "--release-version", "1"}, kUsageError, "Tool: -o needs a value (try --help)"},
        {{"make", "dir", "--release-version", "1", "--mirror"}, kUsageError, "--mirror needs a value ("},
        {{"frobnicate"}, kUsageError, "unknown command 'frobnicate'"},
        {{"frobnicate", "--bogus"}, kUsageError, "unknown command 'frobnicate'"},
        {{"-V"}, 0, "Tool 9.8"},
        {{"--version"}, 0, "Tool 9.8"},
        {{"make", "--help"}, 0, "--release-version"},
    };
    for (const Case& c : cases) {
        CLI::App app{"A tool", "Tool"};
        app.set_version_flag("-V,--version", "Tool 9.8");
        app.require_subcommand(1);
        std::string release, version, output;
        std::vector<std::string> mirrors;
        CLI::App* make = app.add_subcommand("make", "Make");
        make->add_option("RELEASE_DIR", release)->required();
        make->add_option("--release-version,--version", version)->required();
        make->add_option("--mirror", mirrors);
        make->add_option("-o,--output", output);
        std::vector<std::string> words{"Tool"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv = Arguments(words);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::optional<int> status = ParseCommandLine(app, static_cast<int>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, std::optional<int>(c.status)) << words[1];
        EXPECT_NE((c.status == 0 ? out : err).find(c.said), std::string::npos) << words[1] << ": " << out << err;
    }
}
