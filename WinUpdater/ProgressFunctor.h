// The progress callback of every transfer of a run: moves the dialog's bars and
// writes one progress line to standard output. Called by libcurl on the update
// worker thread; created by the Update command, deleted by FinishUpdate.
#pragma once

#include "TransferFunctors.h"

class CWinUpdaterDlg;

class ProgressFunctor : public TransferProgressFunctor {
public:
    explicit ProgressFunctor(CWinUpdaterDlg* dialog) : m_pDialog(dialog) {}
    ~ProgressFunctor() override = default;
    bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override;

private:
    CWinUpdaterDlg* m_pDialog;
};
