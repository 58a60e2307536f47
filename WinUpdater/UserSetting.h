// The user's settings of the updater: one file each, named for what it keeps, holding
// one line, in the settings folder the platform layer names for this user
// ($XDG_CONFIG_HOME/quorv-updater/, %APPDATA%\QuorvUpdater\). Called on the
// user-interface thread, or before any window.
#pragma once

#include <string>

// The file that keeps the setting name, and the folder below base it sits in; false
// when the system names no folder for this user's settings.
bool UserSettingPath(const char* name, std::string& base, std::string& path);
// The setting's line without its line end; empty when there is none, or when the file
// is not one line (cut, or none of ours).
std::string UserSetting(const char* name);
