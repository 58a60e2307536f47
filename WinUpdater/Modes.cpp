// The two ways the program runs: the dialog in its window, or one update run from a
// console with the dialog never shown.
#include "Modes.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "ProgressLine.h"
#include "Runtime.h"
#include "WinUpdater.h"
#include "WinUpdaterDlg.h"

namespace {

// How often the console run looks for an interrupt while it waits for the run to end.
constexpr std::chrono::milliseconds kInterruptCheckPeriod{100};

// Set by the console's interrupt, which may do nothing else; static, so that it
// outlives every handler call.
std::atomic<bool> g_interrupted{false};

} // namespace

int RunWindowMode()
{
    std::string reason;
    if (!OpenWindowSystem(reason)) {
        std::fprintf(stderr,
                     "QuorvUpdater: %s.\n"
                     "Run 'QuorvUpdater --update' to update from the console instead.\n",
                     reason.c_str());
        return 1;
    }
    theApp.AskForGameFolder();
    theApp.InitInstance();
    return 0;
}

int RunConsoleMode()
{
    SetListLineListener([](const std::string& line) {
        ProgressLine::Standard().End(); // a terminal's open progress line goes first
        std::cerr << line + '\n' << std::flush; // one write: standard error is unbuffered
    });
    RunOutcome outcome = RunOutcome::None;
    bool opened = false;
    std::thread closer;
    CancelOnConsoleInterrupt(g_interrupted);
    // Right after the dialog's initialisation: press Update as a user would (the run has
    // begun when this returns), then close the dialog from another thread once it ends.
    // An interrupt cancels the run meanwhile, as closing would.
    RunDialogsHidden([&](CDialog& dialog) {
        opened = true;
        auto& updater = static_cast<CWinUpdaterDlg&>(dialog);
        updater.SetSummaryInList(false); // the summary is on standard output
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_UPDATE, BN_CLICKED));
        closer = std::thread([&outcome, &updater] {
            while (!updater.Runs().WaitIdle(kInterruptCheckPeriod)) {
                if (g_interrupted)
                    updater.CancelRun();
            }
            outcome = updater.Runs().LastOutcome();
            updater.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        });
    });
    theApp.InitInstance();
    if (closer.joinable())
        closer.join();
    if (!opened) {
        // No run began, so no status line says why: say it here.
        const std::string reason = DialogFailure();
        std::fprintf(stderr, "QuorvUpdater: the update could not start: %s.\n",
                     reason.empty() ? "its dialog did not open" : reason.c_str());
    }
    return ExitStatusFor(outcome);
}
