// What SystemProxy needs of each system (posix/SystemProxyPosix.cpp,
// win32/SystemProxyWin32.cpp): included by SystemProxy.cpp only.
#pragma once

#include <string>

#include "SystemProxy.h"

// The current user's settings; false when the system keeps none.
bool ReadSystemProxySettings(SystemProxySettings& settings);
// Sets a variable of this process's environment, where libcurl reads it.
void SetProcessVariable(const std::string& name, const std::string& value);
