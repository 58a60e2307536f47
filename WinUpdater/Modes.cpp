#include "Modes.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "FltkBackend.h"
#include "HeadlessBackend.h"
#include "WinUpdater.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

int ExitStatusFor(CWinUpdaterDlg::RunOutcome outcome)
{
    switch (outcome) {
    case CWinUpdaterDlg::RunOutcome::AllUpdated:
        return 0;
    case CWinUpdaterDlg::RunOutcome::SomeFailed:
        return 1;
    default:
        return 2;
    }
}

// Drives the console run from its own thread, as a user at the window would.
void DriveOneRun(CWinUpdaterDlg::RunOutcome& outcome)
{
    WindowCore& core = WindowCore::Instance();
    while (g_pMainDialog == nullptr || !core.ModalRunning())
        std::this_thread::sleep_for(kPollInterval);
    CWinUpdaterDlg* dialog = g_pMainDialog;
    core.RunOnUiThread([&] { core.ClickButton(IDC_UPDATE); });
    // The command either started a worker or stayed idle (no thread, no transfer library).
    while (dialog->m_activeRuns.load() > 0)
        std::this_thread::sleep_for(kPollInterval);
    outcome = dialog->m_lastOutcome.load();
    core.RunOnUiThread([&] { core.PressEscape(); });
}

} // namespace

int RunWindowMode()
{
    if (!FltkBackend::DisplayAvailable()) {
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
    WindowCore::Instance().SetBackend(std::make_unique<HeadlessBackend>(
        false, [](const std::string& line) { std::cerr << line << std::endl; }));
    CWinUpdaterDlg::RunOutcome outcome = CWinUpdaterDlg::RunOutcome::None;
    std::thread driver(DriveOneRun, std::ref(outcome));
    theApp.InitInstance();
    driver.join();
    return ExitStatusFor(outcome);
}
