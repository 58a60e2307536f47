// The two ways the program runs, on Windows: the dialog in its window, or one update
// run from a console with the dialog never shown.
#include "Modes.h"

#include <iostream>
#include <thread>

#include "ProgressLine.h"
#include "WinUpdater.h"
#include "WinUpdaterDlg.h"

int RunWindowMode()
{
    theApp.InitInstance();
    return 0;
}

int RunConsoleMode()
{
    SetListLineListener([](const std::string& line) {
        ProgressLine::Standard().End();
        std::cerr << line << std::endl;
    });
    RunOutcome outcome = RunOutcome::None;
    std::thread closer;
    // Right after the dialog's initialisation: press Update as a user would (the run has
    // begun when this returns), then close the dialog from another thread once it ends.
    RunDialogsHidden([&](CDialog& dialog) {
        const HWND window = dialog.m_hWnd;
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_UPDATE, BN_CLICKED), 0);
        CWinUpdaterDlg* updater = static_cast<CWinUpdaterDlg*>(&dialog);
        closer = std::thread([&outcome, updater, window] {
            updater->Runs().WaitIdle();
            outcome = updater->Runs().LastOutcome();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    });
    theApp.InitInstance();
    if (closer.joinable())
        closer.join();
    return ExitStatusFor(outcome);
}
