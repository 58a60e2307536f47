// Where this user's key for the release record is kept: in the settings folder the
// platform layer names, beside the remembered game folder. The engine makes the key on
// first need. Called on any thread.
#pragma once

#include <string>

// Empty when the system names no settings folder for this user.
std::string RecordKeyFile();
