#include "WinUpdaterDlg.h"

#include <memory>
#include <utility>

#include "RunSummary.h"
#include "StatusText.h"
#include "UpdateRun.h"

CWinUpdaterDlg* g_pMainDialog = nullptr;

namespace {

// The banner bitmaps outlive every dialog: they stay until the process ends.
CBitmap* NewProcessBitmap()
{
    static std::list<std::unique_ptr<CBitmap>> bitmaps;
    bitmaps.push_back(std::make_unique<CBitmap>());
    return bitmaps.back().get();
}

int Scaled(double done, double total)
{
    return static_cast<int>(done / total * kProgressScale);
}

// What WM_SHOWRUNPROGRESS carries: it is sent, so it lives on the worker's stack.
struct RunStanding {
    const std::string& caption;
    uint64_t bytesDone, bytesTotal;
};

// Between the program's name and the run in the caption.
constexpr const char* kCaptionSeparator = " \u2013 ";

constexpr const char* kPlayDuringRun =
    "The update has not finished: some files are still from the old release. Play anyway?";

} // namespace

CWinUpdaterDlg::CWinUpdaterDlg(CWnd* pParent)
    : CDialog(CWinUpdaterDlg::IDD, pParent), m_run(std::make_unique<UpdateRun>(*this))
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CWinUpdaterDlg::~CWinUpdaterDlg()
{
    // A run still going (the dialog ended some other way than by its close) is
    // cancelled and waited for; its controls are gone, so its messages go nowhere.
    m_run.reset();
    if (g_pMainDialog == this)
        g_pMainDialog = nullptr;
}

RunTracker& CWinUpdaterDlg::Runs()
{
    return m_run->Runs();
}

void CWinUpdaterDlg::CancelRunsWhenSet(const std::atomic<bool>& flag)
{
    m_run->CancelWhenSet(flag);
}

void CWinUpdaterDlg::SetFileOutcomes(FileOutcomeCallback outcomes)
{
    m_run->SetFileOutcomes(std::move(outcomes));
}

void CWinUpdaterDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TRANSFER_PROGRESS, m_transferProgress);
    DDX_Control(pDX, IDC_FILES_PROGRESS, m_filesProgress);
    DDX_Control(pDX, IDC_STATUS_LIST, m_statusList);
    DDX_Control(pDX, IDC_BANNER, m_banner);
    DDX_Control(pDX, IDC_UPDATE, m_updateButton);
}

BEGIN_MESSAGE_MAP(CWinUpdaterDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_UPDATE, &CWinUpdaterDlg::OnBnClickedUpdate)
ON_BN_CLICKED(IDC_PLAY, &CWinUpdaterDlg::OnBnClickedPlay)
ON_MESSAGE(WM_ADDSTATUSLINE, &CWinUpdaterDlg::OnAddStatusLine)
ON_MESSAGE(WM_RUNENDED, &CWinUpdaterDlg::OnRunEnded)
ON_MESSAGE(WM_SHOWRUNPROGRESS, &CWinUpdaterDlg::OnShowRunProgress)
ON_MESSAGE(WM_SHOWRUNEND, &CWinUpdaterDlg::OnShowRunEnd)
ON_MESSAGE(WM_CHOOSEGAMEFOLDER, &CWinUpdaterDlg::OnChooseGameFolder)
END_MESSAGE_MAP()

BOOL CWinUpdaterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    std::string caption(static_cast<size_t>(SendMessage(WM_GETTEXTLENGTH)), '\0');
    caption.resize(static_cast<size_t>(SendMessage(WM_GETTEXT, caption.size() + 1, reinterpret_cast<LPARAM>(&caption[0]))));
    m_caption = caption;

    m_transferProgress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kProgressScale));
    m_filesProgress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kProgressScale));

    for (UINT id = IDB_BANNER1; id <= IDB_BANNER10; ++id) {
        CBitmap* bitmap = NewProcessBitmap();
        bitmap->Attach(::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(id)));
        if (bitmap->GetSafeHandle() == nullptr)
            MessageBox("Error Loading Bitmap", "Error", MB_OK);
        m_banners.push_back(bitmap);
    }

    SetTimer(IDT_BANNER, kBannerPeriodMs, nullptr);
    g_pMainDialog = this;
    if (m_askForGameFolder)
        PostMessage(WM_CHOOSEGAMEFOLDER);
    return TRUE;
}

void CWinUpdaterDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CWinUpdaterDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CWinUpdaterDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != IDT_BANNER)
        return;
    CBitmap* bitmap = m_banners.front();
    m_banners.pop_front();
    m_banners.push_back(bitmap);
    m_banner.SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap->GetSafeHandle()));
}

bool CWinUpdaterDlg::PendLine(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_pendingLinesMutex);
    m_pendingLines.emplace_back(VisibleText(text.GetString()));
    return m_pendingLines.size() == 1;
}

void CWinUpdaterDlg::AddStatusLine(CString text)
{
    if (m_console) {
        m_console(VisibleText(text.GetString()));
        return;
    }
    PendLine(text);
    if (AfxIsUserInterfaceThread())
        OnAddStatusLine(0, 0);
    else
        SendMessage(WM_ADDSTATUSLINE); // takes the worker's queued lines too, ahead of this one
}

void CWinUpdaterDlg::QueueStatusLine(CString text)
{
    if (m_console || AfxIsUserInterfaceThread()) {
        AddStatusLine(std::move(text));
        return;
    }
    // Posted, so that lines with nothing said after them still reach the list soon; a
    // message the worker sends later hands the queue over first (SendAfterLines), as a
    // sent message overtakes a posted one.
    if (PendLine(text))
        PostMessage(WM_ADDSTATUSLINE);
}

LRESULT CWinUpdaterDlg::SendAfterLines(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_console)
        return 0;
    bool pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingLinesMutex);
        pending = !m_pendingLines.empty();
    }
    if (pending)
        SendMessage(WM_ADDSTATUSLINE);
    return window.SendMessage(message, wParam, lParam);
}

LRESULT CWinUpdaterDlg::OnAddStatusLine(WPARAM, LPARAM)
{
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_pendingLinesMutex);
        lines.swap(m_pendingLines);
    }
    for (const std::string& line : lines) {
        m_statusList.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        const int count = static_cast<int>(m_statusList.SendMessage(LB_GETCOUNT));
        // Scrolled until the newest line is at the bottom. (The list has no selection,
        // so it has no caret to move there.)
        m_statusList.SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(count - 1));
    }
    return 0;
}

void CWinUpdaterDlg::SetTransferProgress(double done, double total, int filesDone, int filesTotal)
{
    if (total == 0)
        return;
    const int transferPos = Scaled(done, total);
    if (transferPos != m_sentTransferPos) {
        SendAfterLines(m_transferProgress, PBM_SETPOS, static_cast<WPARAM>(transferPos));
        m_sentTransferPos = transferPos;
    }
    if (filesTotal > 0) {
        const int filesPos = Scaled(filesDone, filesTotal);
        if (filesPos != m_sentFilesPos) {
            SendAfterLines(m_filesProgress, PBM_SETPOS, static_cast<WPARAM>(filesPos));
            m_sentFilesPos = filesPos;
        }
    }
}

void CWinUpdaterDlg::ShowRunProgress(const RunProgress& run, double seconds)
{
    if (run.filesTotal == 0)
        return;
    std::string caption = m_caption + kCaptionSeparator + RunCaptionLine(run, seconds);
    if (caption == m_sentCaption)
        return;
    const RunStanding standing{caption, run.bytesDone, run.bytesTotal};
    SendAfterLines(*this, WM_SHOWRUNPROGRESS, 0, reinterpret_cast<LPARAM>(&standing));
    m_sentCaption = std::move(caption);
}

LRESULT CWinUpdaterDlg::OnShowRunProgress(WPARAM, LPARAM lParam)
{
    const auto& standing = *reinterpret_cast<const RunStanding*>(lParam);
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(standing.caption.c_str()));
    m_taskbar.Show(m_hWnd, standing.bytesDone, standing.bytesTotal);
    return 0;
}

void CWinUpdaterDlg::ShowRunComplete(const std::string& summary)
{
    SendAfterLines(m_transferProgress, PBM_SETPOS, kProgressScale);
    SendAfterLines(m_filesProgress, PBM_SETPOS, kProgressScale);
    if (!m_console)
        QueueStatusLine(CString(summary));
}

void CWinUpdaterDlg::ShowManifestFailed()
{
    // Empty, whatever of the manifest arrived, and in the error state where the bar
    // has one.
    SendAfterLines(m_transferProgress, PBM_SETSTATE, PBST_ERROR);
    SendAfterLines(m_transferProgress, PBM_SETPOS, 0);
}

void CWinUpdaterDlg::RunEnded(RunOutcome outcome)
{
    SendAfterLines(*this, WM_SHOWRUNEND, outcome != RunOutcome::AllUpdated ? TRUE : FALSE);
    m_updateButton.EnableWindow(TRUE); // nothing queued since: the worker queues, and it is here
    PostMessage(WM_RUNENDED);
}

LRESULT CWinUpdaterDlg::OnShowRunEnd(WPARAM failed, LPARAM)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_caption.c_str()));
    if (failed)
        m_taskbar.Fail(m_hWnd);
    else
        m_taskbar.Clear(m_hWnd);
    return 0;
}

LRESULT CWinUpdaterDlg::OnRunEnded(WPARAM, LPARAM)
{
    // The worker's last step, ending its run in the tracker, may still be under way:
    // the UpdateRun waits for it before it goes.
    m_runGoing = false;
    if (m_closeWhenRunEnds) {
        EndDialog(IDCANCEL);
        return 0;
    }
    if (m_playWhenRunEnds) {
        m_playWhenRunEnds = false;
        LaunchGame();
    }
    return 0;
}

void CWinUpdaterDlg::OnCancel()
{
    // Closing during a run cancels it first: the dialog ends once its worker is done.
    if (m_run->Runs().Active()) {
        m_closeWhenRunEnds = true;
        m_run->Cancel();
        return;
    }
    CDialog::OnCancel();
}

void CWinUpdaterDlg::OnBnClickedUpdate()
{
    if (!SettleGameFolder())
        return;
    m_sentTransferPos = -1;
    m_sentFilesPos = -1;
    m_sentCaption.clear();
    m_transferProgress.SendMessage(PBM_SETSTATE, PBST_NORMAL); // a failed run's bar is red no more
    m_taskbar.Clear(m_hWnd);
    if (m_console) {
        m_run->RunHere(); // its end is handled as a worker's would be, by WM_RUNENDED
        return;
    }
    if (m_run->Start()) {
        m_runGoing = true;
        m_updateButton.EnableWindow(FALSE);
    }
}

void CWinUpdaterDlg::OnBnClickedPlay()
{
    if (!m_runGoing) {
        LaunchGame();
        return;
    }
    // The run goes on while the question is open. (It may end meanwhile: then the
    // answer's game starts once that end has been handled here.) Enter answers No: a
    // half-updated game starts only when asked for.
    if (MessageBox(kPlayDuringRun, m_caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (!m_runGoing) {
        LaunchGame();
        return;
    }
    m_playWhenRunEnds = true;
    m_run->Cancel();
}
