// The one way both programs read their command line with CLI11 and end one they do
// not take: help and version on standard output with status 0, anything else a line
// on standard error that names the fault (an unknown option or command by its name,
// before any missing requirement, then an option given no value: "--folder needs a
// folder") and status 64. Called once, from main.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

// A command line the program does not take: a status of its own, apart from a run's.
constexpr int kUsageError = 64; // EX_USAGE

// Empty when the program goes on with what app parsed; otherwise the status to end with.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// Says what is wrong with the command line, as ParseCommandLine does; kUsageError.
int UsageError(const CLI::App& app, const std::string& what);

// What is wrong with the first argument that app does not know: an option that
// neither app nor the subcommand it is given to takes ("unknown option '--x'"), or a
// word before any subcommand that names none ("unknown command 'x'"); empty when
// there is none. Arguments after "--" are no options.
std::string UnknownArgument(CLI::App& app, int argc, char** argv);

// The first option given no value, said as "--folder needs a folder" (what it takes,
// from its type: DIR a folder, FILE a file, a number, a rate; else a value); empty when
// every option has its value.
std::string MissingValue(CLI::App& app, int argc, char** argv);
