/*
 * RunProgressed records where the file pass stands and starts its clock at the first report.
 * operator() is the per-transfer callback: it checks for cancellation, passes the sizes to the
 * listener and writes one progress line. Both run on the worker thread and share m_standing, so a
 * transfer's report shows the latest file counts.
 */
#include "ProgressFunctor.h"

#include <sstream>

#include "ProgressLine.h"
#include "RunListener.h"
#include "RunSummary.h"
#include "Runtime.h"
#include "UpdateRun.h"

namespace {

constexpr double kBytesPerKilobyte = 1024.0;

} // namespace

void ProgressFunctor::RunProgressed(const RunProgress& run)
{
    // The clock starts at the first report of the pass, and the elapsed time for speed and time
    // left is measured from then.
    if (!m_passStarted) {
        m_passStarted = true;
        m_passStart = std::chrono::steady_clock::now();
    }
    m_standing = run;
    // The last file in: the line ends whole, not at the last report before it.
    if (run.filesTotal > 0 && run.filesDone == run.filesTotal && OutputRewritesLines()) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - m_passStart;
        ProgressLine::Standard().Show(RunProgressLine(run, seconds.count()), true);
    }
}

bool ProgressFunctor::operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    // Every callback after a cancel returns false, but the status line is queued only once.
    if (m_run.Cancelled()) {
        if (!m_abortSaid)
            m_listener.QueueStatusLine("Update aborted.");
        m_abortSaid = true;
        return false;
    }
    // Before libcurl knows either size there is nothing to show (it would read "-nan%").
    if (downloadTotal == 0 && uploadTotal == 0)
        return true;
    const char* prefix;
    double percentage, size;
    bool complete;
    // A zero download total means an upload: 512 of 2048 bytes shows "Uploaded 25% on 2 KBytes".
    if (downloadTotal == 0) {
        prefix = "Uploaded ";
        percentage = uploaded / uploadTotal * 100;
        size = uploadTotal / kBytesPerKilobyte;
        complete = uploaded >= uploadTotal;
    } else {
        m_listener.SetTransferProgress(downloaded, downloadTotal, m_standing.filesDone, m_standing.filesTotal);
        prefix = "Downloaded ";
        percentage = downloaded / downloadTotal * 100;
        size = downloadTotal / kBytesPerKilobyte;
        complete = downloaded >= downloadTotal;
    }
    // Once the pass has files, the listener always gets the run's standing. On a rewriting
    // terminal the whole-run line replaces the per-transfer line, and it ends when every file is
    // in.
    if (m_passStarted && m_standing.filesTotal > 0) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - m_passStart;
        m_listener.ShowRunProgress(m_standing, seconds.count());
        if (OutputRewritesLines()) {
            ProgressLine::Standard().Show(RunProgressLine(m_standing, seconds.count()),
                                          m_standing.filesDone == m_standing.filesTotal);
            return true;
        }
    }
    // The fallback line for output that cannot rewrite lines, or before the pass has any file
    // counts.
    std::ostringstream line;
    line << prefix << percentage << "% on " << size << " KBytes";
    ProgressLine::Standard().Show(line.str(), complete);
    return true;
}
