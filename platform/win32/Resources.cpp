#include "Resources.h"

#include <vector>

#include "WinTypes.h"

std::string VersionValue(const char* key)
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return std::string();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data()))
        return std::string();
    // The string table the resource script declares: US English, code page 1252.
    const std::string query = std::string("\\StringFileInfo\\040904e4\\") + key;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
        return std::string();
    return std::string(value, length - 1);
}
