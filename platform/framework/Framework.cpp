/*
 * Carries out the window, dialog and application calls by handing each to the WindowCore
 * singleton. A dialog's DoModal looks up its template and hands itself to RunModal. Its messages
 * then reach WindowProc, which gives the class's message maps the first chance through Dispatch
 * and falls back to DefWindowProc. There CDialog answers WM_INITDIALOG with OnInitDialog.
 * EndDialog and PostQuitMessage both end the running modal loop through EndModal; PostQuitMessage
 * first records the exit code that QuitExitCode later returns.
 */
#include "Framework.h"

#include <atomic>

#include "WindowCore.h"

namespace {

// PostQuitMessage writes this from any thread and QuitExitCode reads it, hence atomic; it stays 0
// until a quit is posted.
std::atomic<int> g_quitExitCode{0};

// In pixels: both the size LoadIcon asks for and the one GetSystemMetrics reports for SM_CXICON
// and SM_CYICON, so the two agree.
constexpr int kStandardIconSize = 32;

} // namespace

// ---- CWnd

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowCore::Instance().Send(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowCore::Instance().PostMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return WindowCore::Instance().Enable(m_hWnd, enable != FALSE);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    // bigIcon picks the big or the small slot; the previous handle comes back as whatever the
    // WM_SETICON handling answers, cast from LRESULT.
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void (*)(HWND, UINT, UINT_PTR, DWORD))
{
    // The callback argument is dropped: ticks come back as WM_TIMER through the window's message
    // map, and the caller's own id is returned as the timer's id.
    WindowCore::Instance().SetTimer(m_hWnd, id, elapseMs);
    return id;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    // A null text becomes an empty string and a null caption becomes "Error", so the core never
    // receives a null pointer.
    return WindowCore::Instance().ShowMessageBox(m_hWnd, text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
}

void CWnd::GetClientRect(CRect* rect) const
{
    *rect = CRect{};
    // Left and top stay 0 from the reset above, so right and bottom carry the size: a 300 by 200
    // client area gives {0, 0, 300, 200}.
    WindowCore::Instance().ClientSize(m_hWnd, rect->right, rect->bottom);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Only WM_COMMAND carries a notification code in the high word and a control id in the low
    // word; for any other message both are 0, which matches the 0 code and id of non-command map
    // entries.
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const int id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    if (Dispatch(message, code, id, wParam, lParam, result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowCore::Instance().DefaultProc(m_hWnd, message, wParam, lParam);
}

// ---- CDialog

CDialog::CDialog(UINT templateId, CWnd*) : m_templateId(templateId) {}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal()
{
    // An id with no template makes DoModal return -1 without opening anything.
    const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(m_templateId));
    if (dialogTemplate == nullptr)
        return -1;
    return WindowCore::Instance().RunModal(*this, *dialogTemplate);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG reaches here only when no map entry took it; the answer is OnInitDialog's
    // result, after the first data exchange into the controls.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CDialog::EndDialog(int result)
{
    WindowCore::Instance().EndModal(result);
}

// ---- application

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return LoadIconResource(static_cast<int>(id), kStandardIconSize);
}

bool AfxIsUserInterfaceThread()
{
    return WindowCore::Instance().OnUiThread();
}

HINSTANCE AfxGetInstanceHandle()
{
    return nullptr;
}

HBITMAP LoadBitmap(HINSTANCE, UINT id)
{
    return LoadBitmapResource(static_cast<int>(id));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // Takes the handle of the child with this id from the dialog's window, so the dialog's m_hWnd
    // must already be set.
    control.m_hWnd = WindowCore::Instance().Child(dx->m_pDlgWnd->m_hWnd, id);
}

void PostQuitMessage(int exitCode)
{
    g_quitExitCode = exitCode;
    // The end of the loop is queued to the user-interface thread, so this may be called from any
    // thread; the modal loop is ended with -1, and the code is read afterwards through
    // QuitExitCode.
    WindowCore::Instance().RunOnUiThread([] { WindowCore::Instance().EndModal(-1); });
}

int QuitExitCode()
{
    return g_quitExitCode;
}

int GetSystemMetrics(int index)
{
    // Only the icon size is known; every other metric reads as 0.
    return index == SM_CXICON || index == SM_CYICON ? kStandardIconSize : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowCore::Instance().Send(window, message, wParam, lParam);
}
