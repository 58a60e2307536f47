// What an update run reports, as it goes, to the window it serves. The dialog
// implements it and owns the run (UpdateRun and its ProgressFunctor), which know it
// only through this, so the dependency runs one way. Every call comes from the run's
// worker thread (for a run in place, the thread that runs it), but AddStatusLine, which
// any thread may call; the implementation carries each over to its own thread and
// returns once that is done, except the lines of QueueStatusLine, which it may hold
// and hand over together, before the next call.
#pragma once

#include <string>
#include <utility>

#include "CString.h"
#include "RunTracker.h"
#include "TransferFunctors.h"

class RunListener {
public:
    virtual ~RunListener() = default;
    // A line for the status list, in the order the lines come.
    virtual void AddStatusLine(CString text) = 0;
    // The worker's line: in the list in its order, by the next of the calls below at
    // the latest, but the worker need not wait for it (a file's "Downloading" line
    // costs no hand-over of its own).
    virtual void QueueStatusLine(CString text) { AddStatusLine(std::move(text)); }
    // A transfer's bytes, and how many of the run's files are done.
    virtual void SetTransferProgress(double done, double total, int filesDone, int filesTotal) = 0;
    // Where the run as a whole stands after seconds of its file pass.
    virtual void ShowRunProgress(const RunProgress& run, double seconds) = 0;
    // The file pass has gone through; summary is its closing line (files, bytes, time).
    virtual void ShowRunComplete(const std::string& summary) = 0;
    // The manifest failed, so nothing of the run succeeded.
    virtual void ShowManifestFailed() = 0;
    // The run's last report, however it ended; another run may start after it.
    virtual void RunEnded(RunOutcome outcome) = 0;
};
