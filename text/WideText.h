// Windows only: the program keeps text and paths as UTF-8 (paths with "/" between
// folders); the system's calls take wide characters. The engine and the platform
// layer both convert here. WidePath gives the absolute form with the "\\?\" prefix,
// so paths past 260 characters work and no name is read as a device.
#pragma once

#include <string>

#include <windows.h>

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
std::wstring WidePath(const std::string& utf8Path);
// The system's own words for an error code, without the trailing line break.
std::string SystemErrorText(DWORD code);
