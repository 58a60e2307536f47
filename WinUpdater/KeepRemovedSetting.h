// Whether a run keeps the files that a release no longer lists: QUORV_KEEP_REMOVED=1
// keeps them, 0 or nothing lets them go. Any other value keeps them too (a setting
// misread must not cost a player files), and warning says so. Read by the update run
// when it starts, on the main thread.
#pragma once

#include <string>

// Why dropped files stay, for the Updater's KeepDroppedFiles; empty when they go.
std::string KeepRemovedSetting(std::string& warning);
