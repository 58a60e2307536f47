// On Windows the C runtime and process calls are the system's own.
#pragma once

#include <direct.h>
#include <process.h>

#include "WinTypes.h"

// A window program has no console of its own: it writes to the one it was started
// from, unless its output already goes somewhere (a file, a pipe).
void UseParentConsole();
