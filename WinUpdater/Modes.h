// The ways the program runs: in a window, or one update run in the console.
#pragma once

// Runs the dialog in a real window; 1 with a message when no display can be opened.
int RunWindowMode();
// Presses Update on a dialog with no window, waits for the run and closes it. Status
// lines go to standard error as they are added. An interrupt from the console
// (Ctrl-C) cancels the run as closing the window does. Exit status: 0 when every
// outdated file was updated, 1 when any could not be, 2 when the manifest failed, 130
// when the run was cancelled.
int RunConsoleMode();
