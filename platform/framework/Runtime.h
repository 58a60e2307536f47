// The C runtime and process calls the application uses, one interface for both forms:
// the system's own on Windows, the stand-in's elsewhere (SystemRuntime.h of each).
#pragma once

#include <atomic>
#include <string>

#include "SystemRuntime.h"

// Has the system look for the libraries the program loads from now on in its own
// folder only, never beside the program, where an installation's files may go: on
// Windows the system libraries it imports that are no KnownDLL are delay-loaded for
// this (cmake/DelayLoad.cmake), so it comes first in main(). Elsewhere the program's one
// loaded module is checked by its SHA-256 instead, and this does nothing.
void LoadLibrariesFromSystemFolderOnly();
// A window program has no console of its own: on Windows it writes to the one it was
// started from, unless its output already goes somewhere (a file, a pipe). Elsewhere
// every program has its terminal already, and this does nothing.
void UseParentConsole();
// True when standard output is a terminal that can rewrite a line in place. On
// Windows that is a console with virtual terminal processing, which this turns on
// where the console has it; an older console gets plain lines.
bool OutputRewritesLines();
// From now on the first interrupt from the console sets cancel instead of ending the
// program, and a second one ends it as usual. On Windows that is Ctrl-C or Ctrl-Break;
// elsewhere SIGINT or SIGTERM. The handler only stores (a signal handler may do no
// more), so cancel is read by whoever polls it, and must live until the program ends.
void CancelOnConsoleInterrupt(std::atomic<bool>& cancel);
// Writing to a standard output whose reader has gone (a pipe to "head -1") fails
// quietly instead of ending the program: the stream goes bad and the rest of the
// output is dropped. Windows always works this way; elsewhere SIGPIPE is ignored.
void KeepRunningWhenOutputCloses();
// Where the program keeps this user's settings: base, a folder of the user's that
// exists, and below it the program's own folder, which may not exist yet:
// $XDG_CONFIG_HOME and quorv-updater (without it, $HOME and .config/quorv-updater)
// on Linux, %APPDATA% and QuorvUpdater on Windows. False when the system names none.
bool UserSettingsFolder(std::string& base, std::string& below);
