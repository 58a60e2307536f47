/*
 * Finds the game's program from a folder, decides whether a folder looks like an installation, and
 * reads and writes the folder a user chose, through the user-settings helpers. The choice is
 * written as one line into a ReplacementFile that is opened, written and then committed. When the
 * write fails the file is discarded, so the previous answer stays in place.
 */
#include "GameFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "LocalPath.h"
#include "ReplacementFile.h"
#include "Runtime.h"
#include "UserSetting.h"

namespace {

// The name of the setting, used for both reading and writing.
constexpr const char* kRememberedName = "game-folder";

// A file counts only when it opens for reading; one that exists but cannot be opened counts as
// absent.
bool Readable(const std::string& path)
{
    std::ifstream file(std::filesystem::u8path(path), std::ios::in | std::ios::binary);
    return file.is_open();
}

} // namespace

// The folder itself is tried first, then its parent; the first match is returned unresolved, for
// example "quorv/..".
std::string GameProgramFolder(const std::string& folder)
{
    // "..", not the parent by its text: the folder above as the system sees it.
    for (const std::string& candidate : {folder, folder + "/.."}) {
        if (Readable(candidate + "/" + kGameProgramName))
            return candidate;
    }
    return "";
}

bool ShowsGame(const std::string& folder)
{
    if (!GameProgramFolder(folder).empty())
        return true;
    // Our own records of an earlier run: the signed release's state, the release installed.
    for (const char* record : {kStateFileName, kRecordFileName}) {
        // An error while checking counts as no record.
        std::error_code failure;
        if (std::filesystem::exists(std::filesystem::u8path(folder + "/" + record), failure))
            return true;
    }
    return false;
}

std::string RememberedGameFolder()
{
    return UserSetting(kRememberedName);
}

bool RememberGameFolder(const std::string& folder, std::string& error)
{
    std::string base, path;
    if (!UserSettingPath(kRememberedName, base, path)) {
        error = "the system names no folder for this user's settings";
        return false;
    }
    int missing = 0;
    // On failure, missing holds the error number that strerror turns into text.
    if (!CreateMissingFolders(base, path, missing)) {
        error = "cannot make the folder of " + path + ": " + std::strerror(missing);
        return false;
    }
    ReplacementFile file(path, path);
    file.FlushOnCommit();
    const std::string text = folder + "\n";
    if (!file.Open(false, error))
        return false;
    if (!file.Write(text.data(), text.size())) {
        error = file.WriteError();
        // Discarded so that a partly written file never replaces the kept answer.
        file.Discard();
        return false;
    }
    return file.Commit(error);
}
