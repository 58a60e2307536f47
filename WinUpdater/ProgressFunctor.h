// The progress callback of every transfer of a run: tells the run's listener where the
// transfer and the run stand, and writes progress to standard output: on a terminal one line for the file pass as a
// whole (files, bytes, speed, time left), rewritten in place; elsewhere a line per
// report. Called on the update worker thread; owned by the run's UpdateRun. Once the
// run is cancelled it says "Update aborted." and answers false, which ends the
// transfers.
#pragma once

#include <chrono>

#include "TransferFunctors.h"

class RunListener;
class UpdateRun;

class ProgressFunctor : public TransferProgressFunctor {
public:
    ProgressFunctor(RunListener& listener, const UpdateRun& run) : m_listener(listener), m_run(run) {}
    bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override;
    void RunProgressed(const RunProgress& run) override;

private:
    RunListener& m_listener;
    const UpdateRun& m_run;
    RunProgress m_standing;
    bool m_passStarted = false;
    std::chrono::steady_clock::time_point m_passStart{};
    bool m_abortSaid = false;
};
