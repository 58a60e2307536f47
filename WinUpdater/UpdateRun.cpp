/*
 * Prepare builds the Updater and progress functor, applies every setting and begins the run in the
 * tracker. Start then runs Work on a new thread, while RunHere runs it in place. Work goes through
 * the folder lock, the manifest fetch and the file update, reporting only through the listener.
 * Finish releases the run's objects and ends the run in the tracker as its last step. A
 * thread_local pointer lets the engine's plain-function message callback reach the listener of
 * whichever thread is running Work.
 */
#include "UpdateRun.h"

#include <chrono>
#include <iostream>
#include <string>

#include <curlpp/Exception.hpp>

#include "ManifestKey.h"
#include "ManifestLocation.h"
#include "ProgressFunctor.h"
#include "ProgressLine.h"
#include "KeepRemovedSetting.h"
#include "RateLimitSetting.h"
#include "RecordKeyFile.h"
#include "RunListener.h"
#include "RunSummary.h"
#include "Runtime.h"
#include "TransferSetting.h"
#include "Updater.h"

namespace {

constexpr const char* kStateNotKept =
    "The update did not finish cleanly: .quorv-state could not be written, so the next run cannot tell this release "
    "from an older one replayed.";

// The engine's callback is a plain function: it reaches the listener of the run that
// this worker thread serves.
thread_local RunListener* t_listener = nullptr;

// Valid only on a thread that set t_listener first, as ThreadProc and RunHere do before calling
// Work.
void ReportMessage(const std::string& text)
{
    t_listener->QueueStatusLine(CString(text));
}

std::string NotUpdatedLine(int failed)
{
    return std::to_string(failed) + (failed == 1 ? " file" : " files") + " could not be updated.";
}

// Adds nothing, not even the heading, when the manifest gives no lines of that kind.
void AddLines(RunListener& listener, const char* heading, const std::list<std::string>& lines)
{
    if (lines.empty())
        return;
    listener.QueueStatusLine(heading);
    for (const std::string& line : lines)
        listener.QueueStatusLine(CString(line));
}

} // namespace

UpdateRun::UpdateRun(RunListener& listener) : m_listener(listener) {}

UpdateRun::~UpdateRun()
{
    // Cancel and then wait. A running worker stops at its next progress report and reaches the
    // tracker's End before any member is destroyed.
    Cancel();
    m_runs.WaitIdle();
}

bool UpdateRun::Prepare()
{
    // If construction throws, the run stays idle and Begin is never called, so the tracker never
    // counts it.
    try {
        m_pUpdater = std::make_unique<Updater>();
    } catch (const curlpp::RuntimeError& error) {
        // The transfer library would not start: say so and stay idle.
        m_listener.AddStatusLine(error.what());
        return false;
    }
    m_pProgressFunctor = std::make_unique<ProgressFunctor>(m_listener, *this);
    // The warnings are collected while the settings are applied, and each nonempty one becomes its
    // own status line afterwards.
    std::string transfersWarning, limitsWarning, spreadWarning, keepWarning, rateWarning;
    m_pUpdater->SetMaxTransfers(MaxTransfersSetting(transfersWarning));
    m_rateLimit = RateLimitSetting(rateWarning);
    m_pUpdater->SetRateLimit(m_rateLimit);
    m_pUpdater->SetTransferLimits(TransferLimitsSetting(limitsWarning));
    m_pUpdater->SetSpreadMinBytes(SpreadMinBytesSetting(spreadWarning));
    m_pUpdater->KeepDroppedFiles(KeepRemovedSetting(keepWarning));
    for (const std::string& warning : {transfersWarning, limitsWarning, spreadWarning, keepWarning, rateWarning}) {
        if (!warning.empty())
            m_listener.AddStatusLine(CString(warning));
    }
    m_pUpdater->SetManifestKey(ManifestPublicKey());
    m_pUpdater->SetRecordKeyFile(RecordKeyFile());
    m_pUpdater->SetFileOutcomes(m_fileOutcomes);
    // Clears a Cancel left over from an earlier run. Begin comes last, so a failed Prepare never
    // leaves a run counted as active.
    m_bAbort = false;
    m_runs.Begin();
    return true;
}

bool UpdateRun::Start()
{
    if (!Prepare())
        return false;
    // _beginthread signals failure with -1. The run is already begun, so Abandon balances the
    // count without recording an outcome, and Release drops the objects Prepare made.
    if (_beginthread(&UpdateRun::ThreadProc, 0, this) == static_cast<uintptr_t>(-1)) {
        m_runs.Abandon();
        Release();
        return false;
    }
    return true;
}

bool UpdateRun::RunHere()
{
    if (!Prepare())
        return false;
    // Saves this thread's previous listener and puts it back afterwards.
    RunListener* const previous = t_listener;
    t_listener = &m_listener;
    Finish(Work());
    t_listener = previous;
    return true;
}

void UpdateRun::Release()
{
    m_pUpdater.reset();
    m_pProgressFunctor.reset();
}

void UpdateRun::ThreadProc(void* argument)
{
    auto& run = *static_cast<UpdateRun*>(argument);
    // Set before Work, because ReportMessage reads it on this thread.
    t_listener = &run.m_listener;
    run.Finish(run.Work());
}

// The run proper; returns how it ended.
RunOutcome UpdateRun::Work()
{
    const auto started = std::chrono::steady_clock::now();
    const std::string url = ManifestUrl();
    if (url.empty()) {
        m_listener.QueueStatusLine(kNoManifestLocation);
        m_listener.ShowManifestFailed();
        return RunOutcome::ManifestFailed;
    }
    Updater& updater = *m_pUpdater;
    // A second run in the same folder stops here, before it reads or writes anything.
    if (!updater.LockInstallFolder(ReportMessage)) {
        m_listener.ShowManifestFailed();
        return RunOutcome::ManifestFailed;
    }
    m_listener.QueueStatusLine("Attempting to contact download server...");
    if (!updater.FetchManifest(m_pProgressFunctor.get(), url, ReportMessage)) {
        m_listener.ShowManifestFailed();
        // A fetch stopped by cancellation ends as Cancelled rather than as a failure, and skips
        // the server line.
        if (updater.Cancelled())
            return RunOutcome::Cancelled;
        m_listener.QueueStatusLine("Unable to locate download server.");
        return RunOutcome::ManifestFailed;
    }
    const FileList& manifest = updater.m_fileList;
    m_listener.QueueStatusLine(CString("The most recent version is ") + CString(manifest.version));
    AddLines(m_listener, "CHANGELOG:", manifest.changelog);
    AddLines(m_listener, "NOTES:", manifest.notes);
    m_listener.QueueStatusLine("Checking local files...");
    // When UpdateFiles returns false, the summary is skipped and Finish receives SomeFailed.
    if (!updater.UpdateFiles(m_pProgressFunctor.get(), ReportMessage))
        return RunOutcome::SomeFailed;
    if (updater.Cancelled())
        return RunOutcome::Cancelled; // "Update aborted." is said already
    // Closes any open terminal progress line so that the summary starts on a line of its own.
    ProgressLine::Standard().End();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const std::string summary =
        RunSummaryLine(updater.FilesFetched(), updater.BytesFetched(), took.count(), updater.FilesRemoved(), m_rateLimit);
    std::cout << summary << std::endl;
    m_listener.ShowRunComplete(summary);
    // Counts the files that did not arrive: a FileCount of 10 and 7 fetched give 3.
    const int failed = updater.FileCount() - updater.FilesFetched();
    // Not "up to date" when it is not: say how many files are still outdated, and that
    // the release accepted was not written down.
    if (failed > 0)
        m_listener.QueueStatusLine(CString(NotUpdatedLine(failed)));
    if (!updater.StateKept())
        m_listener.QueueStatusLine(kStateNotKept);
    if (failed > 0 || !updater.StateKept())
        return RunOutcome::SomeFailed;
    m_listener.QueueStatusLine("Your files are now up to date.");
    return RunOutcome::AllUpdated;
}

// Every run ends here, also one whose manifest failed, so Update can be pressed again.
void UpdateRun::Finish(RunOutcome outcome)
{
    // Runs for every outcome. Ending the line twice is harmless, because End writes nothing when
    // no line is open.
    ProgressLine::Standard().End();
    // Drops the Updater and the functor before the listener hears of the end.
    Release();
    m_listener.RunEnded(outcome);
    m_runs.End(outcome); // the last touch: the listener may go right after
}
