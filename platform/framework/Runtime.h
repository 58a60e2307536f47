// The C runtime and process calls the application uses, one interface for both forms:
// the system's own on Windows, the stand-in's elsewhere (SystemRuntime.h of each).
#pragma once

#include "SystemRuntime.h"

// A window program has no console of its own: on Windows it writes to the one it was
// started from, unless its output already goes somewhere (a file, a pipe). Elsewhere
// every program has its terminal already, and this does nothing.
void UseParentConsole();
// True when standard output is a terminal that can rewrite a line in place. On
// Windows that is a console with virtual terminal processing, which this turns on
// where the console has it; an older console gets plain lines.
bool OutputRewritesLines();
