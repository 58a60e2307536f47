/*
 * Converts between the program's UTF-8 text and the wide-character strings the Windows calls take,
 * and makes absolute, prefixed wide paths. Each conversion asks the system for the length first,
 * then fills a string of exactly that size. WidePath builds on WideText, and SystemErrorText
 * returns its message through Utf8Text.
 */
#include "WideText.h"

#include <vector>

std::wstring WideText(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // With no output buffer the call returns the needed count; passing the size explicitly means
    // no terminating null is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring WidePath(const std::string& utf8Path)
{
    std::wstring wide = WideText(utf8Path);
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    // The full path resolves "." and ".." before the prefix turns that off.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::vector<wchar_t> full(needed);
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // A result at or above needed means the buffer proved too small, so the unprefixed wide path
    // comes back, as on any failure.
    if (length == 0 || length >= needed)
        return wide;
    std::wstring absolute(full.data(), length);
    if (absolute.compare(0, 4, L"\\\\?\\") == 0)
        return absolute;
    // A UNC path such as \\server\share becomes \\?\UNC\server\share.
    if (absolute.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    // For example C:/a/../b becomes C:\b, then \\?\C:\b.
    return L"\\\\?\\" + absolute;
}

std::string SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    // Trailing spaces and periods are stripped along with the line break.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return Utf8Text(text);
}
