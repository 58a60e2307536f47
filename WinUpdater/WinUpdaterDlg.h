// The main dialog: banner rotation, status list, the two progress bars and the
// Update, Play and Exit buttons. Lives on the user-interface thread. During a run the
// update worker reaches it only through the calls below, which go by window messages:
// synchronous ones for the bars and the Update button, and AddStatusLine's, which are
// handed over in order. Closing it during a run cancels the run; the dialog ends once
// the worker has returned, so no thread touches it after it is gone.
#pragma once

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "Framework.h"
#include "RunTracker.h"
#include "resource.h"

class UpdateRun;

class CWinUpdaterDlg : public CDialog {
public:
    enum { IDD = IDD_WINUPDATER_DIALOG };
    CWinUpdaterDlg(CWnd* pParent = nullptr);
    ~CWinUpdaterDlg() override;

    // Any thread.
    void AddStatusLine(CString text);
    // From the worker: the bars for a transfer's bytes and the run's files.
    void SetTransferProgress(double done, double total, int filesDone, int filesTotal);
    // From the worker: both bars full once the file pass has gone through.
    void ShowRunComplete();
    // From the worker: the manifest failed, and the transfer bar says that nothing
    // succeeded: empty, in its error state.
    void ShowManifestFailed();
    // From the worker, as its run ends: Update may be pressed again, and a close asked
    // for during the run is carried out.
    void RunEnded();
    // The runs this dialog started; waiting on it is how another thread hears a run end.
    RunTracker& Runs();
    // Any thread: cancels the run going as closing does, but leaves the dialog open.
    void CancelRun();

    CProgressCtrl m_transferProgress;
    CProgressCtrl m_filesProgress;
    CListBox m_statusList;
    CStatic m_banner;
    HICON m_hIcon;
    std::list<CBitmap*> m_banners;
    CButton m_updateButton;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnTimer(UINT_PTR nIDEvent);
    void OnBnClickedUpdate();
    void OnBnClickedPlay();
    LRESULT OnAddStatusLine(WPARAM wParam, LPARAM lParam);
    LRESULT OnRunEnded(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Lines from the worker on their way to the list: it goes on at once rather than
    // wait for the window, and a burst of lines costs one hand-over.
    std::mutex m_pendingLinesMutex;
    std::deque<std::string> m_pendingLines; // guarded by m_pendingLinesMutex
    // Positions last sent to the bars by this run (worker only), so unchanged ones send nothing.
    int m_sentTransferPos = -1;
    int m_sentFilesPos = -1;
    bool m_closeWhenRunEnds = false; // user-interface thread only
    // Declared last: it cancels and waits for a worker still going before the rest goes.
    std::unique_ptr<UpdateRun> m_run;
};

extern CWinUpdaterDlg* g_pMainDialog;

// Status lines queued by the worker are waiting for the list.
constexpr UINT WM_ADDSTATUSLINE = WM_APP + 1;
// The worker has finished its run.
constexpr UINT WM_RUNENDED = WM_APP + 2;

constexpr UINT_PTR IDT_BANNER = 69000;
constexpr UINT kBannerPeriodMs = 7000;
constexpr int kProgressScale = 10000;
