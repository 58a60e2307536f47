// The main dialog: banner rotation, status list, the two progress bars and the
// Update, Play and Exit buttons. Lives on the user-interface thread. During a run the
// update worker reaches it only as the run's listener, whose calls go by window messages:
// synchronous ones for the bars, the caption (which tells the run), the taskbar button
// and the Update button; the worker's lines wait in a queue that one message hands over
// whole, posted as the first line comes and sent before any later message of the
// worker's, so the list keeps the order in which the worker said things. Closing
// it during a run cancels the run; the dialog ends once the worker has returned, so no
// thread touches it after it is gone. Play during a run asks first; on Yes it cancels
// the run the same way and starts the game once the worker has returned.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "FileOutcome.h"
#include "Framework.h"
#include "RunListener.h"
#include "RunTracker.h"
#include "TaskbarProgress.h"
#include "TransferFunctors.h"
#include "resource.h"

class UpdateRun;

class CWinUpdaterDlg : public CDialog, public RunListener {
public:
    enum { IDD = IDD_WINUPDATER_DIALOG };
    CWinUpdaterDlg(CWnd* pParent = nullptr);
    ~CWinUpdaterDlg() override;

    // Any thread: a line in the status list, there when this returns.
    void AddStatusLine(CString text) override;
    // The worker's line: queued, and in the list before the worker's next message.
    void QueueStatusLine(CString text) override;
    // The bars for a transfer's bytes and the run's files.
    void SetTransferProgress(double done, double total, int filesDone, int filesTotal) override;
    // In the caption and on the taskbar button; only a caption that changes is sent.
    void ShowRunProgress(const RunProgress& run, double seconds) override;
    // Both bars full, and the summary in the status list (not in the console's).
    void ShowRunComplete(const std::string& summary) override;
    // The transfer bar says that nothing succeeded: empty, in its error state.
    void ShowManifestFailed() override;
    // The caption is the dialog's own again, the taskbar button says whether the run
    // failed, Update may be pressed again, and a close or a Play asked for during the
    // run is carried out.
    void RunEnded(RunOutcome outcome) override;
    // Set before a run, by the console mode, whose window is never shown: every status
    // line goes to lines on the thread that says it, in place of the list; the run
    // sends the window nothing for the bars and the caption; the closing summary, which
    // the run writes to standard output, is not said again; and Update runs the run on
    // the user-interface thread, so that it has ended when the command returns (nothing
    // waits for the window meanwhile).
    void UseConsole(std::function<void(const std::string&)> lines) { m_console = std::move(lines); }
    // Set before the dialog opens, by the window mode: a folder that shows no sign of
    // the game is not updated until the player has chosen the game folder, which is then
    // the working folder for the run and for Play.
    void SetGameFolderQuestion(bool ask) { m_askForGameFolder = ask; }
    // The runs this dialog started; waiting on it is how another thread hears a run end.
    RunTracker& Runs();
    // Set before a run: the runs from then on are cancelled as closing does, but the
    // dialog left open, once flag is set (by a console's interrupt; it outlives the dialog).
    void CancelRunsWhenSet(const std::atomic<bool>& flag);
    // Set before a run, by the console mode's --list: each file's end, on the worker thread.
    void SetFileOutcomes(FileOutcomeCallback outcomes);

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
    LRESULT OnShowRunProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowRunEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnChooseGameFolder(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Finds the game here or one folder up and starts it, ending the updater.
    void LaunchGame();
    // True once the folder to update is known: the game is here, the player's earlier
    // choice still shows it, or the player chooses one now; false, with a line, when the
    // chooser was cancelled. Always true without the question.
    bool SettleGameFolder();
    // Queues a line; true when the queue was empty, so that nothing is on its way to take it.
    bool PendLine(const CString& text);
    // Every message of the worker's: the queued lines go to the list first. None for
    // the console's window, which nobody sees.
    LRESULT SendAfterLines(CWnd& window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Lines on their way to the list: the worker goes on at once rather than wait for
    // the window, and a burst of lines costs one hand-over.
    std::mutex m_pendingLinesMutex;
    std::deque<std::string> m_pendingLines; // guarded by m_pendingLinesMutex
    std::function<void(const std::string&)> m_console; // set before any run
    // Positions last sent to the bars by this run (worker only), so unchanged ones send nothing.
    int m_sentTransferPos = -1;
    int m_sentFilesPos = -1;
    std::string m_sentCaption; // the caption last sent by this run (worker only)
    std::string m_caption;     // the dialog's own, from its template; set before any run
    bool m_askForGameFolder = false; // set before the dialog opens
    bool m_gameFolderSettled = false; // user-interface thread only
    // User-interface thread only.
    bool m_closeWhenRunEnds = false;
    bool m_playWhenRunEnds = false;
    bool m_runGoing = false; // from a run's start until its end has been handled here
    TaskbarProgress m_taskbar;
    // Declared last: it cancels and waits for a worker still going before the rest goes.
    std::unique_ptr<UpdateRun> m_run;
};

extern CWinUpdaterDlg* g_pMainDialog;

// Status lines are waiting in the queue for the list.
constexpr UINT WM_ADDSTATUSLINE = WM_APP + 1;
// The worker has finished its run.
constexpr UINT WM_RUNENDED = WM_APP + 2;
// Sent by the worker: lParam points at the caption and bytes of where the run stands.
constexpr UINT WM_SHOWRUNPROGRESS = WM_APP + 3;
// Sent by the worker as its run ends; wParam is TRUE when the run failed.
constexpr UINT WM_SHOWRUNEND = WM_APP + 4;
// Posted as the dialog opens, so that the game folder is asked for over the shown window.
constexpr UINT WM_CHOOSEGAMEFOLDER = WM_APP + 5;

constexpr UINT_PTR IDT_BANNER = 69000;
constexpr UINT kBannerPeriodMs = 7000;
constexpr int kProgressScale = 10000;
