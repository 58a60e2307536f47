// The update runs of one dialog, and everything a run owns: the Updater, the progress
// functor and the tracker of runs. The dialog owns one for its whole life and hears
// from it as its RunListener. Start (the Update command, on the user-interface thread)
// makes the run's objects and starts the worker; the worker reports only through the
// listener and, as its last act, ends its run in the tracker. Cancel (any thread) makes the next progress
// report answer false: the transfers end, what arrived stays for the next run, and the
// worker returns soon after. The destructor cancels a run still going and waits for
// its worker, so no thread touches the listener once it is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "FileOutcome.h"
#include "RunTracker.h"

class ProgressFunctor;
class RunListener;
class Updater;

class UpdateRun {
public:
    explicit UpdateRun(RunListener& listener);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // False when the run could not start (the reason, if any, is in the status list).
    bool Start();
    // As Start, but the run goes on the calling thread and has ended when this returns:
    // for a console run, whose window nothing waits for.
    bool RunHere();
    // Set before Start: each file's end in the runs from then on, on the worker thread.
    void SetFileOutcomes(FileOutcomeCallback outcomes) { m_fileOutcomes = std::move(outcomes); }
    void Cancel() { m_bAbort = true; }
    // Set before a run: from then on a run is cancelled, as by Cancel, once flag is set
    // (a console's interrupt, which its handler sets and which outlives the run).
    void CancelWhenSet(const std::atomic<bool>& flag) { m_cancelWhenSet = &flag; }
    bool Cancelled() const { return m_bAbort || (m_cancelWhenSet != nullptr && *m_cancelWhenSet); }
    RunTracker& Runs() { return m_runs; }

private:
    // What Start and RunHere share: the run's objects made and the run begun in the tracker.
    bool Prepare();
    static void ThreadProc(void* run);
    RunOutcome Work();
    void Finish(RunOutcome outcome);
    void Release();

    RunListener& m_listener;
    std::unique_ptr<Updater> m_pUpdater;
    std::unique_ptr<ProgressFunctor> m_pProgressFunctor;
    FileOutcomeCallback m_fileOutcomes;
    uint64_t m_rateLimit = 0; // the run's, 0 for none
    std::atomic<bool> m_bAbort{false};
    const std::atomic<bool>* m_cancelWhenSet = nullptr;
    RunTracker m_runs;
};
