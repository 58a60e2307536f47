// The progress callback of every transfer of a run: moves the dialog's bars and
// writes progress to standard output: on a terminal one line for the file pass as a
// whole (files, bytes, speed, time left), rewritten in place; elsewhere a line per
// report. Called on the update worker thread; owned by the run's UpdateRun. Once the
// run is cancelled it says "Update aborted." and answers false, which ends the
// transfers.
#pragma once

#include <chrono>

#include "TransferFunctors.h"

class CWinUpdaterDlg;
class UpdateRun;

class ProgressFunctor : public TransferProgressFunctor {
public:
    ProgressFunctor(CWinUpdaterDlg& dialog, const UpdateRun& run) : m_dialog(dialog), m_run(run) {}
    bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override;
    void RunProgressed(const RunProgress& run) override;

private:
    CWinUpdaterDlg& m_dialog;
    const UpdateRun& m_run;
    RunProgress m_standing;
    bool m_passStarted = false;
    std::chrono::steady_clock::time_point m_passStart{};
    bool m_abortSaid = false;
};
