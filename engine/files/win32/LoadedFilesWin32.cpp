/*
 * Collects the volume-and-index identities of the running program and of each module loaded in
 * this process. The program's path comes from GetModuleFileNameW and the modules come from a
 * Toolhelp snapshot. A file whose identity cannot be read is left out, and a failed snapshot
 * leaves only the program.
 */
#include "LoadedFiles.h"

#include <windows.h>
#include <tlhelp32.h>

#include "WideText.h"

namespace {

bool IdentityOfPath(const wchar_t* path, FileIdentity& identity)
{
    // Access 0 with full sharing reads metadata without getting in another handle's way, and the
    // backup flag lets the call open a folder as well.
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (known)
        identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return known;
}

} // namespace

LoadedFiles RunningProcessFiles()
{
    LoadedFiles files;
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, 1040) and the call repeats; 0 gives up with no program identity.
        const DWORD length = GetModuleFileNameW(nullptr, &program[0], static_cast<DWORD>(program.size()));
        if (length == 0)
            break;
        if (length < program.size()) {
            program.resize(length);
            if (IdentityOfPath(program.c_str(), files.program))
                files.modules.insert(files.program);
            break;
        }
        program.resize(program.size() * 2);
    }
    // Process id 0 means this process.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return files;
    MODULEENTRY32W module{};
    // dwSize must be set before Module32FirstW, or the call fails.
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        FileIdentity identity;
        if (IdentityOfPath(module.szExePath, identity))
            files.modules.insert(identity);
    }
    CloseHandle(snapshot);
    return files;
}
