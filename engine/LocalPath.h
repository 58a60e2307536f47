// Where a manifest entry lives on disk. Manifests are written for a platform on which
// both "\" and "/" separate directories, so both are accepted here. An entry that is
// absolute or climbs out of the installation directory is refused: the local check
// never opens it and the downloads never write it.
#pragma once

#include <string>

// The process's working directory, or "." when it cannot be read.
std::string CurrentDirectory();

// Joins localpath and name with nothing inserted and resolves the result against
// installDir. Returns false, leaving resolved empty, when the entry must not be touched.
bool ResolveLocalPath(const std::string& installDir, const std::string& localpath,
                      const std::string& name, std::string& resolved);

// resolved's part inside installDir ("/" between folders), which messages show.
std::string PathInside(const std::string& installDir, const std::string& resolved);

// Creates the folders that the resolved path of a file needs below installDir, one by
// one; existing ones, links to folders among them, are used as they are. A path with a
// ".." in it gets no new folder. False, with the errno value, when a folder is missing
// and cannot be made, or the path runs through something that is not a folder.
bool CreateMissingFolders(const std::string& installDir, const std::string& resolved, int& error);
