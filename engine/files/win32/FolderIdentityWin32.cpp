/*
 * Builds a text identity for a folder from its final normalized path plus its volume serial number
 * and 64-bit file index. Two spellings or links that reach one folder give the same text. One
 * handle, opened for attributes only, serves both queries and is closed on every path.
 */
#include "FolderIdentity.h"

#include <vector>

#include "WideText.h"

bool FolderIdentity(const std::string& folder, std::string& identity, std::string& error)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, not only a file.
    const HANDLE handle = CreateFileW(WidePath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    // The path as the system resolves it: two spellings of one folder are one folder.
    std::vector<wchar_t> path(32768);
    const DWORD length = handle == INVALID_HANDLE_VALUE
                             ? 0
                             : GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED);
    // A length of 0 is a failure, and a length at or above the buffer size means the path did not
    // fit, which counts as a failure too.
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) || length == 0 ||
        length >= path.size()) {
        error = SystemErrorText(GetLastError());
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        return false;
    }
    CloseHandle(handle);
    // The two halves join into one number: high 1 and low 2 give 4294967298.
    const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity = Utf8Text(std::wstring(path.data(), length)) + '\n' + std::to_string(info.dwVolumeSerialNumber) + ' ' +
               std::to_string(index);
    return true;
}
