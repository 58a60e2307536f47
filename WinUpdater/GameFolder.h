// Where the game is, and the folder a player chose for the updater when it was started
// somewhere without the game (the menu's entry starts it in the home folder). The
// choice is kept per user, in the settings folder the platform layer names. Called on
// the user-interface thread.
#pragma once

#include <string>

// The game's program, which shows the game folder.
constexpr const char* kGameProgramName = "Hovra.exe";

// The folder the game's program is in, folder itself or the one above it (the game
// folder or its modification folder); empty when neither holds it.
std::string GameProgramFolder(const std::string& folder);
// True when folder shows the game: its program is found from there, or a run of ours
// left its record there.
bool ShowsGame(const std::string& folder);
// The folder RememberGameFolder kept for this user; empty when there is none.
std::string RememberedGameFolder();
// Keeps folder for this user's later starts. The file is replaced whole, so a failed
// write leaves the previous answer; false with the reason in error.
bool RememberGameFolder(const std::string& folder, std::string& error);
