// The stand-in's C runtime and process calls, as Windows gives them: a worker thread
// start, a directory change that accepts "\" as a separator, and starting a program by
// command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WinTypes.h"

// Starts a detached thread; returns (uintptr_t)-1 when it cannot be started.
uintptr_t _beginthread(void (*startAddress)(void*), unsigned stackSize, void* argument);
int _chdir(const char* path);

// Splits a command line as the original platform does: blanks separate arguments,
// double quotes group them, backslashes escape quotes only before a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts the program the command line names, from the working directory, detached so
// that it outlives this process. A Windows executable ("MZ") goes through wine when
// wine is on PATH. Returns a value above 31 when the program was started.
UINT WinExec(LPCSTR commandLine, UINT show);

// For tests: makes the next _beginthread fail as if the system refused it.
void FailNextThreadStartForTesting();
