// The progress callback of every transfer of a run: moves the dialog's bars and
// writes one progress line to standard output. Called on the update worker thread;
// owned by the run's UpdateRun. Once the run is cancelled it says "Update aborted."
// and answers false, which ends the transfers.
#pragma once

#include "TransferFunctors.h"

class CWinUpdaterDlg;
class UpdateRun;

class ProgressFunctor : public TransferProgressFunctor {
public:
    ProgressFunctor(CWinUpdaterDlg& dialog, const UpdateRun& run) : m_dialog(dialog), m_run(run) {}
    bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override;
    void FilesDone(int done, int total) override;

private:
    CWinUpdaterDlg& m_dialog;
    const UpdateRun& m_run;
    int m_filesDone = 0;
    int m_filesTotal = 0;
    bool m_abortSaid = false;
};
