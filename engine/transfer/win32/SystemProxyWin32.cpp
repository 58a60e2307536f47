#include <cstdlib>

#include <windows.h>
#include <winhttp.h>

#include "SystemProxyPlatform.h"
#include "WideText.h"

namespace {

// Takes a string the call allocated, and frees it.
std::string Taken(LPWSTR text)
{
    if (text == nullptr)
        return "";
    std::string utf8 = Utf8Text(text);
    GlobalFree(text);
    return utf8;
}

} // namespace

bool ReadSystemProxySettings(SystemProxySettings& settings)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return false;
    settings.script = Taken(config.lpszAutoConfigUrl);
    settings.proxy = Taken(config.lpszProxy);
    settings.bypass = Taken(config.lpszProxyBypass);
    return !settings.script.empty() || !settings.proxy.empty();
}

void SetProcessVariable(const std::string& name, const std::string& value)
{
    // The C runtime's copy, which getenv reads, and the system's, which a library that
    // asks the system reads.
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}
