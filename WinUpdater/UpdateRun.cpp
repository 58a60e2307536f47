// The update run: the Update command, the worker thread, the engine's message
// callback, the progress relay and the end of a run.
#include <cstdio>
#include <sstream>
#include <string>

#include <curlpp/Exception.hpp>

#include "ManifestKey.h"
#include "ManifestLocation.h"
#include "ProgressFunctor.h"
#include "ProgressLine.h"
#include "TransferSetting.h"
#include "Runtime.h"
#include "Updater.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr double kBytesPerKilobyte = 1024.0;
constexpr const char* kNoLocation =
    "No update server is configured: build with -DQUORV_MANIFEST_URL=ftp://... or set QUORV_MANIFEST_URL.";

void ReportMessage(const std::string& text)
{
    g_pMainDialog->AddStatusLine(CString(text));
}

std::string NotUpdatedLine(int failed)
{
    return std::to_string(failed) + (failed == 1 ? " file" : " files") + " could not be updated.";
}

int Scaled(double done, double total)
{
    return static_cast<int>(done / total * kProgressScale);
}

void AddLines(CWinUpdaterDlg* dialog, const char* heading, const std::list<std::string>& lines)
{
    if (lines.empty())
        return;
    dialog->AddStatusLine(heading);
    for (const std::string& line : lines)
        dialog->AddStatusLine(CString(line));
}

// The run proper; returns how it ended.
RunOutcome RunUpdate(CWinUpdaterDlg* dialog)
{
    const std::string url = ManifestUrl();
    if (url.empty()) {
        dialog->AddStatusLine(kNoLocation);
        return RunOutcome::ManifestFailed;
    }
    // A second run in the same folder stops here, before it reads or writes anything.
    if (!dialog->m_pUpdater->LockInstallFolder(ReportMessage))
        return RunOutcome::ManifestFailed;
    dialog->AddStatusLine("Attempting to contact download server...");
    if (!dialog->m_pUpdater->FetchManifest(dialog->m_pProgressFunctor, url, ReportMessage)) {
        dialog->AddStatusLine("Unable to locate download server.");
        return RunOutcome::ManifestFailed;
    }
    const FileList& manifest = dialog->m_pUpdater->m_fileList;
    dialog->AddStatusLine(CString("The most recent version is ") + CString(manifest.version));
    AddLines(dialog, "CHANGELOG:", manifest.changelog);
    AddLines(dialog, "NOTES:", manifest.notes);
    dialog->AddStatusLine("Checking local files...");
    if (!dialog->m_pUpdater->UpdateFiles(dialog->m_pProgressFunctor, ReportMessage))
        return RunOutcome::SomeFailed;
    dialog->m_transferProgress.SendMessage(PBM_SETPOS, kProgressScale);
    dialog->m_filesProgress.SendMessage(PBM_SETPOS, kProgressScale);
    const int failed = dialog->m_pUpdater->FileCount() - dialog->m_pUpdater->FilesFetched();
    if (failed > 0) {
        // Not "up to date" when it is not: say how many files are still outdated.
        dialog->AddStatusLine(CString(NotUpdatedLine(failed)));
        return RunOutcome::SomeFailed;
    }
    dialog->AddStatusLine("Your files are now up to date.");
    return RunOutcome::AllUpdated;
}

void UpdateThreadProc(void* argument)
{
    auto* dialog = static_cast<CWinUpdaterDlg*>(argument);
    const RunOutcome outcome = RunUpdate(dialog);
    // Every run ends here, also one whose manifest failed, so Update can be pressed again.
    dialog->FinishUpdate();
    dialog->m_runs.End(outcome); // the last touch of the dialog: it may go right after

}

} // namespace

bool ProgressFunctor::operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    // Before libcurl knows either size there is nothing to show (it would read "-nan%").
    if (downloadTotal == 0 && uploadTotal == 0)
        return true;
    const char* prefix;
    double percentage, size;
    bool complete;
    if (downloadTotal == 0) {
        prefix = "Uploaded ";
        percentage = uploaded / uploadTotal * 100;
        size = uploadTotal / kBytesPerKilobyte;
        complete = uploaded >= uploadTotal;
    } else {
        m_pDialog->SetTransferProgress(downloaded, downloadTotal);
        prefix = "Downloaded ";
        percentage = downloaded / downloadTotal * 100;
        size = downloadTotal / kBytesPerKilobyte;
        complete = downloaded >= downloadTotal;
    }
    std::ostringstream line;
    line << prefix << percentage << "% on " << size << " KBytes";
    ProgressLine::Standard().Show(line.str(), complete);
    return true;
}

bool CWinUpdaterDlg::SetTransferProgress(double done, double total)
{
    if (total == 0)
        return true;
    const int transferPos = Scaled(done, total);
    if (transferPos != m_sentTransferPos) {
        m_transferProgress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(transferPos));
        m_sentTransferPos = transferPos;
    }
    if (m_pUpdater->FileCount() > 0) {
        const int filesPos = Scaled(m_pUpdater->FilesFetched(), m_pUpdater->FileCount());
        if (filesPos != m_sentFilesPos) {
            m_filesProgress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(filesPos));
            m_sentFilesPos = filesPos;
        }
    }
    if (m_bAbort) {
        AddStatusLine("Update aborted.");
        return false;
    }
    return true;
}

void CWinUpdaterDlg::FinishUpdate()
{
    ProgressLine::Standard().End();
    if (m_pUpdater != nullptr) {
        delete m_pUpdater;
        m_pUpdater = nullptr;
    }
    if (m_pProgressFunctor != nullptr) {
        delete m_pProgressFunctor;
        m_pProgressFunctor = nullptr;
    }
    m_updateButton.EnableWindow(TRUE);
}

void CWinUpdaterDlg::OnBnClickedUpdate()
{
    m_pProgressFunctor = new ProgressFunctor(this);
    try {
        m_pUpdater = new Updater;
    } catch (const curlpp::RuntimeError& error) {
        // The transfer library would not start: say so and stay idle.
        delete m_pProgressFunctor;
        m_pProgressFunctor = nullptr;
        AddStatusLine(error.what());
        return;
    }
    m_pUpdater->SetMaxTransfers(MaxTransfersSetting());
    m_pUpdater->SetTransferLimits(TransferLimitsSetting());
    m_pUpdater->SetManifestKey(ManifestPublicKey());
    m_sentTransferPos = -1;
    m_sentFilesPos = -1;
    m_runs.Begin();
    if (_beginthread(UpdateThreadProc, 0, this) == static_cast<uintptr_t>(-1)) {
        m_runs.Abandon();
        delete m_pUpdater;
        m_pUpdater = nullptr;
        delete m_pProgressFunctor;
        m_pProgressFunctor = nullptr;
        return;
    }
    m_updateButton.EnableWindow(FALSE);
    m_bAbort = 0;
}
