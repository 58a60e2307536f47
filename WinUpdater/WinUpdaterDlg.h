// The main dialog: banner rotation, status list, the two progress bars and the
// Update, Play and Exit buttons. Lives on the user-interface thread. During a run the
// update worker reaches it only through window messages: synchronous ones for the bars
// and the Update button, and AddStatusLine's, which are handed over in order. It also
// reads m_pUpdater and m_pProgressFunctor, which the Update command writes before the
// worker starts and FinishUpdate deletes on the worker.
// Closing while a run is active ends the process before the dialog object goes, so
// the worker never touches a destroyed dialog.
#pragma once

#include <deque>
#include <list>
#include <mutex>
#include <string>

#include "Framework.h"
#include "RunTracker.h"
#include "resource.h"

class ProgressFunctor;
class Updater;

class CWinUpdaterDlg : public CDialog {
public:
    enum { IDD = IDD_WINUPDATER_DIALOG };
    CWinUpdaterDlg(CWnd* pParent = nullptr);
    ~CWinUpdaterDlg() override;

    void AddStatusLine(CString text);
    bool SetTransferProgress(double done, double total);
    void FinishUpdate();

    ProgressFunctor* m_pProgressFunctor;
    Updater* m_pUpdater;
    CProgressCtrl m_transferProgress;
    CProgressCtrl m_filesProgress;
    CListBox m_statusList;
    CStatic m_banner;
    HICON m_hIcon;
    std::list<CBitmap*> m_banners;
    CButton m_updateButton;
    BYTE m_bAbort;

    // Runs whose worker has not returned yet, and how the latest one ended (for the
    // console mode's exit status).
    RunTracker m_runs;
    // Lines from the worker on their way to the list: it goes on at once rather than
    // wait for the window, and a burst of lines costs one hand-over.
    std::mutex m_pendingLinesMutex;
    std::deque<std::string> m_pendingLines;
    // Positions last sent to the bars by this run, so unchanged ones send nothing.
    int m_sentTransferPos = -1;
    int m_sentFilesPos = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnTimer(UINT_PTR nIDEvent);
    void OnBnClickedUpdate();
    void OnBnClickedPlay();
    LRESULT OnAddStatusLine(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

extern CWinUpdaterDlg* g_pMainDialog;

// Status lines queued by the worker are waiting for the list.
constexpr UINT WM_ADDSTATUSLINE = WM_APP + 1;

constexpr UINT_PTR IDT_BANNER = 69000;
constexpr UINT kBannerPeriodMs = 7000;
constexpr int kProgressScale = 10000;
