// Where a manifest entry lives on disk. Manifests are written for a platform on which
// both "\" and "/" separate directories, so both are accepted here. An entry that is
// absolute or climbs out of the installation directory is refused: the local check
// never opens it and the downloads never write it. Paths are read segment by segment,
// so two spellings of one file resolve alike.
#pragma once

#include <string>

// The updater's own files in an installation folder: the lock that keeps a second run
// out, the highest signed release sequence accepted here, and the files of the release
// last installed whole.
constexpr const char* kLockFileName = ".quorv-lock";
constexpr const char* kStateFileName = ".quorv-state";
constexpr const char* kRecordFileName = ".quorv-release";

enum class PathRefusal {
    None,
    Outside,     // absolute, a drive, climbs out, or names the folder itself
    UpdaterFile, // a temporary file of ours, or the lock or state file
    ProgramCode, // a file the running program loads as code from where the entry points
};

// The process's working directory, or "." when it cannot be read.
std::string CurrentDirectory();
// The running program's own file, in the same form (empty when the system does not say).
std::string RunningProgramPath();

// Joins localpath and name with nothing inserted and resolves the result against
// installDir, "." and ".." taken by their text ("d/../x" is "x" even where d is a link).
// Returns false, leaving resolved empty and the reason in refusal, when the entry must
// not be touched. programPath is the running program's file (RunningProgramPath(), or
// empty): what it loads as code from beside itself (its window module, or on Windows
// the system's libraries it would look for there first) is refused, compared as the
// system compares names.
bool ResolveLocalPath(const std::string& installDir, const std::string& programPath, const std::string& localpath,
                      const std::string& name, std::string& resolved, PathRefusal* refusal = nullptr);
// The line that says why an entry is not touched.
std::string RefusalText(const std::string& name, PathRefusal refusal);
// Equal for two resolved paths that name one file on this system (on Windows: letter
// case folded, trailing dots and spaces of a name and a ":" stream suffix dropped, as
// the system's own path handling does).
std::string SameFileKey(const std::string& resolved);

// resolved's part inside installDir ("/" between folders), which messages show.
std::string PathInside(const std::string& installDir, const std::string& resolved);

// Creates the folders that the resolved path of a file needs below installDir, one by
// one; existing ones, links to folders among them, are used as they are. A path with a
// ".." in it gets no new folder. False, with the errno value, when a folder is missing
// and cannot be made, or the path runs through something that is not a folder.
bool CreateMissingFolders(const std::string& installDir, const std::string& resolved, int& error);
