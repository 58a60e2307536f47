// The files the running process runs from: its program and everything it has loaded
// as code (its window module, the libraries), by identity, so that no other name or
// hard link of them passes for another file. Read fresh at each call (a module loads
// during a run), from /proc/self on Linux and the process's module list on Windows.
// Called by DroppedFiles on the update worker thread before a removal.
#pragma once

#include <set>

#include "FileIdentity.h"

struct LoadedFiles {
    FileIdentity program;           // zero where the system does not say
    std::set<FileIdentity> modules; // the program's own file among them
};

LoadedFiles RunningProcessFiles();
