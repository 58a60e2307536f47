#include "Modes.h"

#include <cstdio>
#include <iostream>
#include <thread>

#include "FltkBackend.h"
#include "HeadlessBackend.h"
#include "ProgressLine.h"
#include "WinUpdater.h"
#include "WinUpdaterDlg.h"
#include "WindowCore.h"

int RunWindowMode()
{
    if (!FltkBackend::OpenDisplay()) {
        std::fprintf(stderr,
                     "QuorvUpdater: cannot open a display (is DISPLAY set?).\n"
                     "Run 'QuorvUpdater --update' to update from the console instead.\n");
        return 1;
    }
    WindowCore::Instance().SetBackend(std::make_unique<FltkBackend>());
    theApp.InitInstance();
    return 0;
}

int RunConsoleMode()
{
    WindowCore& core = WindowCore::Instance();
    core.SetBackend(std::make_unique<HeadlessBackend>(
        false, [](const std::string& line) {
            ProgressLine::Standard().End(); // a terminal's open progress line goes first
            std::cerr << line << std::endl;
        }));
    RunOutcome outcome = RunOutcome::None;
    std::thread closer;
    // Runs in the dialog's own loop, after OnInitDialog: press Update as a user would,
    // then close the dialog from another thread once the run has ended.
    core.Post([&] {
        CWinUpdaterDlg* dialog = g_pMainDialog;
        core.ClickButton(IDC_UPDATE);
        closer = std::thread([&outcome, &core, dialog] {
            dialog->Runs().WaitIdle();
            outcome = dialog->Runs().LastOutcome();
            core.RunOnUiThread([&] { core.PressEscape(); });
        });
    });
    theApp.InitInstance();
    if (closer.joinable())
        closer.join();
    return ExitStatusFor(outcome);
}
