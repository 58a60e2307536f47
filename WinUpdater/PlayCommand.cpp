// Starting the game for the Play command: finds the host game here or one folder up,
// starts it with the modification selected and closes the updater.
#include <filesystem>

#include "GameFolder.h"
#include "LocalPath.h"
#include "Runtime.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr const char* kGameCommandLine = "Hovra.exe +set fs_game quorv";

} // namespace

void CWinUpdaterDlg::LaunchGame()
{
    const std::string gameFolder = GameProgramFolder(CurrentDirectory());
    std::error_code failure;
    if (!gameFolder.empty())
        std::filesystem::current_path(std::filesystem::u8path(gameFolder), failure);
    if (gameFolder.empty() || failure) {
        AddStatusLine("ERROR Launching Game");
        AddStatusLine("Unable to find EXE");
        return;
    }
    AddStatusLine("Launching Game...");
    WinExec(kGameCommandLine, SW_HIDE);
    PostQuitMessage(0);
}
