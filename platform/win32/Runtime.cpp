#include "Runtime.h"

#include <cstdio>
#include <cwchar>

#include <io.h>

#include "WideText.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

std::atomic<std::atomic<bool>*> g_interruptCancels{nullptr};
std::atomic<bool> g_interrupted{false};

// The system calls it on a thread of its own for each event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // The second one goes on to the system's handler, which ends the program.
    if (g_interrupted.exchange(true))
        return FALSE;
    if (std::atomic<bool>* cancel = g_interruptCancels.load())
        cancel->store(true);
    return TRUE;
}

} // namespace

void LoadLibrariesFromSystemFolderOnly()
{
    // Also for what those libraries load in turn.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void UseParentConsole()
{
    const bool hasOutput = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr && GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    if (hasOutput || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

bool OutputRewritesLines()
{
    if (!_isatty(_fileno(stdout)))
        return false;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
           || SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void CancelOnConsoleInterrupt(std::atomic<bool>& cancel)
{
    g_interruptCancels = &cancel;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void KeepRunningWhenOutputCloses() {} // a write to a closed pipe fails here, it sends no signal

bool UserSettingsFolder(std::string& base, std::string& below)
{
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0')
        return false;
    base = Utf8Text(appData);
    for (char& c : base) {
        if (c == '\\')
            c = '/';
    }
    below = "QuorvUpdater";
    return true;
}
