// The rows of the path rule's table for the files the running program loads as code:
// each system's in a file of its own (ProgramCodeRowsPosix.cpp, ProgramCodeRowsWin32.cpp).
#pragma once

#include <vector>

#include "LocalPath.h"

struct ProgramCodeRow {
    const char* program; // the running program's path
    const char* localpath;
    const char* name;
    PathRefusal refusal;
};

const std::vector<ProgramCodeRow>& ProgramCodeRows();
// The installation folder the rows' programs are in or beside.
const char* ProgramCodeInstallDir();
