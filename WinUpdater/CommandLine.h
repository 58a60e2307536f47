// The updater's command line: which way it runs and how. Read once by main, before
// anything else happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct CommandLine {
    enum class Mode { Window, Update, Check };
    Mode mode = Mode::Window;
    std::string folder; // the installation folder; empty: the working folder
    bool quiet = false;
    bool list = false;
    std::optional<uint64_t> limitRate; // --limit-rate's bytes a second (0: no limit)
};

// A run that found outdated files under --check: an update is due.
constexpr int kUpdateDue = 3;

// Empty when the program goes on as line says; otherwise the status to end with
// (help or version printed, or a command line it does not take, said on stderr).
// version is what -V/--version prints.
std::optional<int> ParseCommandLine(int argc, char** argv, const std::string& version, CommandLine& line);
