/*
 * Windows forms of the path helpers. Paths come back with '/' between folders, and the program's
 * path and the working folder are read with buffers sized to fit. SystemNameKey turns a path into
 * a key under which the spellings Windows treats as one file compare equal.
 */
#include "LocalPath.h"

#include <cerrno>
#include <vector>

#include <windows.h>

#include "LocalPathPlatform.h"
#include "WideText.h"

namespace {

// With "/" between folders, as every path the engine builds.
std::string ForwardSlashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

} // namespace

// Windows folds letter case in names (beyond ASCII too), so "D/x" and "d/X" are one
// file; its path handling drops a name's trailing dots and spaces ("x." is "x"), and a
// stream suffix names the file it is on ("x::$DATA" is x's content).
std::string SystemNameKey(const std::string& path)
{
    std::string key;
    size_t start = 0;
    // Using <= lets a path ending in '/' give a final empty segment, so "a/" keys as "a/".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string segment = path.substr(start, end - start);
        // A stream part is cut, so "x::$DATA" keeps "x"; only the first segment may keep a colon,
        // so "C:" survives.
        const size_t colon = start == 0 ? std::string::npos : segment.find(':'); // not a drive's
        if (colon != std::string::npos)
            segment.resize(colon);
        // A segment of only dots and spaces, such as "..", keeps them; others lose trailing ones,
        // "x. " becoming "x".
        if (segment.find_first_not_of(". ") != std::string::npos) {
            while (segment.back() == '.' || segment.back() == ' ')
                segment.pop_back();
        }
        key += segment;
        if (end < path.size())
            key += '/';
        start = end + 1;
    }
    const std::wstring wide = WideText(key);
    const int size = static_cast<int>(wide.size());
    // The first call, with no buffer, asks for the length and the second fills it; any failure
    // falls back to the key unfolded.
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (length <= 0)
        return key;
    std::wstring upper(static_cast<size_t>(length), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, &upper[0], length, nullptr,
                      nullptr, 0) != length)
        return key;
    return Utf8Text(upper);
}

int MakeFolder(const std::string& path)
{
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
    // Any creation failure other than access denied is reported as ENOENT.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return 0;
}

std::string RunningProgramPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return ForwardSlashes(Utf8Text(std::wstring(buffer.data(), length)));
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectory()
{
    // With no buffer the call returns the size needed, terminator included; a result that then
    // does not fit, as when the folder changed between the calls, yields ".".
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size())
        return ".";
    return ForwardSlashes(Utf8Text(std::wstring(buffer.data(), length)));
}
