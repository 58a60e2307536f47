// The window's question for the game folder: asked when the program was started in a
// folder that shows no sign of the game, unless the player's earlier answer still does.
#include <filesystem>

#include "GameFolder.h"
#include "LocalPath.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr const char* kFolderQuestion = "Where is the game? Choose the folder of Hovra.exe, or its Quorv folder";
constexpr const char* kNoFolderChosen =
    "No game folder was chosen, so nothing is downloaded. Update asks again.";

} // namespace

LRESULT CWinUpdaterDlg::OnChooseGameFolder(WPARAM, LPARAM)
{
    SettleGameFolder();
    return 0;
}

bool CWinUpdaterDlg::SettleGameFolder()
{
    if (!m_askForGameFolder || m_gameFolderSettled)
        return true;
    const std::string here = CurrentDirectory();
    if (ShowsGame(here)) {
        m_gameFolderSettled = true;
        return true;
    }
    const std::string remembered = RememberedGameFolder();
    std::string folder = remembered;
    const bool chosenNow = remembered.empty() || !ShowsGame(remembered);
    if (chosenNow && !ChooseFolder(*this, kFolderQuestion, remembered.empty() ? here : remembered, folder)) {
        AddStatusLine(kNoFolderChosen);
        return false;
    }
    std::error_code failure;
    std::filesystem::current_path(std::filesystem::u8path(folder), failure);
    if (failure) {
        AddStatusLine("Cannot open the folder " + folder + ": " + failure.message() + ".");
        return false;
    }
    m_gameFolderSettled = true;
    AddStatusLine("The game folder to update: " + folder);
    std::string error;
    if (chosenNow && !RememberGameFolder(folder, error))
        AddStatusLine("The game folder cannot be kept for the next start: " + error + ".");
    return true;
}
