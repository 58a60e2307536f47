#include "ProgressFunctor.h"

#include <sstream>

#include "ProgressLine.h"
#include "UpdateRun.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr double kBytesPerKilobyte = 1024.0;

} // namespace

void ProgressFunctor::FilesDone(int done, int total)
{
    m_filesDone = done;
    m_filesTotal = total;
}

bool ProgressFunctor::operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    if (m_run.Cancelled()) {
        if (!m_abortSaid)
            m_dialog.AddStatusLine("Update aborted.");
        m_abortSaid = true;
        return false;
    }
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
        m_dialog.SetTransferProgress(downloaded, downloadTotal, m_filesDone, m_filesTotal);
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
