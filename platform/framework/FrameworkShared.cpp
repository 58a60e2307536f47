// The framework's parts that are the same over the platform core and over Win32:
// the dialog's messages, data exchange and default commands, the application object,
// and the listeners the program sets.
#include "Framework.h"

#include <mutex>

#include "DialogInit.h"

namespace {

// The application object AfxGetApp returns: each CWinApp constructor takes it over, and only the
// destructor of the object that holds it clears it.
CWinApp* g_app = nullptr;
// One mutex guards all three settings below, so a listener, failure text or test answer can be set
// from any thread while dialogs read them.
std::mutex g_listenerMutex;
std::function<void(CDialog&)> g_afterInit;               // guarded by g_listenerMutex
std::string g_dialogFailure;                             // guarded by g_listenerMutex
std::function<bool(const std::string&, std::string&)> g_folderAnswer; // guarded by g_listenerMutex

} // namespace

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const int id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    return Dispatch(message, code, id, wParam, lParam, result);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The class's maps come first, so a derived dialog's own entry for IDOK, IDCANCEL or
    // WM_INITDIALOG replaces the defaults below.
    if (CWnd::OnWndMsg(message, wParam, lParam, result))
        return true;
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const int id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return true;
    case WM_COMMAND:
        // OK needs the BN_CLICKED notification, while any notification carrying the IDCANCEL id
        // cancels.
        if (id == IDOK && code == BN_CLICKED) {
            OnOK();
            return true;
        }
        if (id == IDCANCEL) {
            OnCancel();
            return true;
        }
        return false;
    default:
        return false;
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this);
    dx.m_bSaveAndValidate = saveAndValidate;
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

CWinApp::CWinApp(LPCSTR)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void SetDialogInitListener(std::function<void(CDialog&)> afterInit)
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_afterInit = std::move(afterInit);
}

std::function<void(CDialog&)> DialogInitListener()
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    // Returned by value, so the caller runs its own copy outside the lock even if the listener is
    // replaced meanwhile.
    return g_afterInit;
}

void SetDialogFailure(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_dialogFailure = reason;
}

std::string DialogFailure()
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    return g_dialogFailure;
}

void AnswerFolderChoosers(std::function<bool(const std::string& title, std::string& folder)> answer)
{
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_folderAnswer = std::move(answer);
}

bool ChooseFolder(CWnd& owner, const std::string& title, const std::string& startFolder, std::string& folder)
{
    // Cleared first, so a chooser that fills nothing leaves the caller an empty folder.
    folder.clear();
    std::function<bool(const std::string&, std::string&)> answer;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        // The answer is copied under the lock and called after the lock is released, so the answer
        // may itself call AnswerFolderChoosers without deadlocking.
        answer = g_folderAnswer;
    }
    // A set answer replaces the chooser entirely; it receives neither the owner nor startFolder.
    if (answer)
        return answer(title, folder);
    return ShowFolderChooser(owner.m_hWnd, title, startFolder, folder);
}
