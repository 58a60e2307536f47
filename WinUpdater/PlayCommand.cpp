// Starting the game for the Play command: finds the host game here or one folder up,
// starts it with the modification selected and closes the updater.
#include <fstream>

#include "LocalPath.h"
#include "Runtime.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr const char* kGameExecutable = "Hovra.exe";
constexpr const char* kGameCommandLine = "Hovra.exe +set fs_game quorv";
constexpr const char* kParentDirectory = "..\\";

} // namespace

void CWinUpdaterDlg::LaunchGame()
{
    const std::string startDirectory = CurrentDirectory();
    std::ifstream game(kGameExecutable, std::ios::in | std::ios::binary);
    if (!game.is_open()) {
        _chdir(kParentDirectory);
        game.open(kGameExecutable, std::ios::in | std::ios::binary);
    }
    if (!game.is_open()) {
        // Back to where the search began, so nothing later resolves one level up.
        _chdir(startDirectory.c_str());
        AddStatusLine("ERROR Launching Game");
        AddStatusLine("Unable to find EXE");
        return;
    }
    game.close();
    AddStatusLine("Launching Game...");
    WinExec(kGameCommandLine, SW_HIDE);
    PostQuitMessage(0);
}
