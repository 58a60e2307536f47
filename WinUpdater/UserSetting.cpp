#include "UserSetting.h"

#include "OwnFile.h"
#include "Runtime.h"

namespace {

// One line; a file far larger is none of ours.
constexpr size_t kSettingLimitBytes = 32768;

} // namespace

bool UserSettingPath(const char* name, std::string& base, std::string& path)
{
    std::string below;
    if (!UserSettingsFolder(base, below))
        return false;
    path = base + "/" + below + "/" + name;
    return true;
}

std::string UserSetting(const char* name)
{
    std::string base, path;
    if (!UserSettingPath(name, base, path))
        return "";
    // Read as the updater reads its own files: a FIFO or a link there is not an answer.
    OwnFile file;
    std::string text;
    if (file.Open(path) != OwnFile::Kind::Regular || !file.ReadRest(text, kSettingLimitBytes) || text.empty() ||
        text.back() != '\n')
        return ""; // none, cut, or not ours
    text.pop_back();
    return text.find('\n') == std::string::npos ? text : "";
}
