#include <cstdlib>

#include "SystemProxyPlatform.h"

// Here the environment is the system's setting: the desktops export it.
bool ReadSystemProxySettings(SystemProxySettings&)
{
    return false;
}

void SetProcessVariable(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}
