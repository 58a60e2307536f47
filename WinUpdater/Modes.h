// The ways the program runs: in a window, one update run in the console, or a check
// that only says what an update would do.
#pragma once

#include "CommandLine.h"

// Runs the dialog in a real window; 1 with a message when no display can be opened.
// askForGameFolder: false where the command line named the folder (-C).
int RunWindowMode(bool askForGameFolder);
// Presses Update on a dialog with no window, waits for the run and closes it. Status
// lines go to standard error as they are added (with line.quiet only when the run did
// not update every file, then all of them). An interrupt from the console (Ctrl-C)
// cancels the run as closing the window does. Exit status: 0 when every outdated file
// was updated, 1 when any could not be, 2 when the manifest failed, 130 when the run
// was cancelled.
int RunConsoleMode(const CommandLine& line);
// Fetches and verifies the manifest and checks the local files as a run would, then
// says which files a run would download; writes nothing, takes no lock. Exit status:
// 0 when every file is current, kUpdateDue when some is not, 2 when the manifest failed.
int RunCheckMode(const CommandLine& line);
