#include "UserSetting.h"

#include <filesystem>
#include <fstream>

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
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::string text(kSettingLimitBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kSettingLimitBytes || text.empty() || text.back() != '\n')
        return ""; // none, cut, or not ours
    text.pop_back();
    return text.find('\n') == std::string::npos ? text : "";
}
