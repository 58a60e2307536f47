/*
 * Carries out the framework's window, dialog, painting and application calls over the WindowCore
 * singleton. Each CDialog owns a Loop that the core drives during RunModal. The core tells the
 * Loop which window it created or destroyed, and passes every message through the dialog's
 * OnWndMsg before its own defaults. DoModal records why a dialog could not open and queues the
 * program's init listener to run inside the modal loop. PostQuitMessage records an exit code and
 * ends the running modal loop from any thread.
 */
#include "Framework.h"

#include <atomic>

#include "DialogInit.h"
#include "WindowCore.h"

namespace {

// Atomic because PostQuitMessage may run off the user-interface thread while QuitExitCode reads
// it.
std::atomic<int> g_quitExitCode{0};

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
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void (*)(HWND, UINT, UINT_PTR, DWORD))
{
    // The callback is dropped; ticks return as WM_TIMER messages to the window's map.
    WindowCore::Instance().SetTimer(m_hWnd, id, elapseMs);
    return id;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return WindowCore::Instance().ShowMessageBox(m_hWnd, text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
}

bool ShowFolderChooser(HWND owner, const std::string& title, const std::string& startFolder, std::string& folder)
{
    return WindowCore::Instance().ChooseFolder(owner, title, startFolder, folder);
}

void CWnd::GetClientRect(CRect* rect) const
{
    *rect = CRect{};
    WindowCore::Instance().ClientSize(m_hWnd, rect->right, rect->bottom);
}

BOOL CWnd::IsIconic() const
{
    return FALSE; // the window manager draws a minimised window's icon
}

// ---- CDialog

// The core's view of a dialog: its messages go to the framework's side first, then to
// the core's defaults; the object hears which window it has.
struct CDialog::Loop : MessageTarget {
    explicit Loop(CDialog& dialog) : dialog(dialog) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        LRESULT result = 0;
        if (dialog.OnWndMsg(message, wParam, lParam, result))
            return result;
        // Only messages the class leaves unhandled reach the core's defaults.
        return WindowCore::Instance().DefaultProc(dialog.m_hWnd, message, wParam, lParam);
    }
    // The core sets and clears the dialog's m_hWnd through these, so it is null before RunModal
    // creates the window and again after the window is destroyed.
    void WindowCreated(HWND window) override { dialog.m_hWnd = window; }
    void WindowDestroyed() override { dialog.m_hWnd = nullptr; }

    CDialog& dialog;
};

// The Loop is created with the dialog and lives as long as it, so it stays valid for the whole of
// any RunModal.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_parent(parent), m_loop(std::make_unique<Loop>(*this))
{
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(m_templateId));
    if (dialogTemplate == nullptr) {
        // -1 alone does not say why; DialogFailure returns this text afterwards.
        SetDialogFailure("the program's dialog template is missing");
        return -1;
    }
    // Posted before the loop starts: it runs in the loop, after WM_INITDIALOG.
    if (auto afterInit = DialogInitListener())
        WindowCore::Instance().Post([this, afterInit] { afterInit(*this); });
    // The core reaches the dialog only through its Loop, which forwards each message to OnWndMsg.
    return WindowCore::Instance().RunModal(*m_loop, *dialogTemplate);
}

void CDialog::EndDialog(int result)
{
    WindowCore::Instance().EndModal(result);
}

// ---- painting: the back end paints

struct CPaintDC::Paint {};

// Painting is left to the back end, so the context has no device: GetSafeHdc stays null and
// DrawIcon does nothing.
CPaintDC::CPaintDC(CWnd*) {}

CPaintDC::~CPaintDC() = default;

void CPaintDC::DrawIcon(int, int, HICON) {}

// ---- application

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // Icons are loaded at the same 32-pixel size GetSystemMetrics reports.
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
    // Looks the child up by id in the dialog's window, so it needs the m_hWnd that the Loop sets
    // once the window is created.
    control.m_hWnd = WindowCore::Instance().Child(dx->m_pDlgWnd->m_hWnd, id);
}

void PostQuitMessage(int exitCode)
{
    g_quitExitCode = exitCode;
    // Queued to the user-interface thread, so this works from any thread; the open modal loop ends
    // with -1, and the caller reads the code through QuitExitCode.
    WindowCore::Instance().RunOnUiThread([] { WindowCore::Instance().EndModal(-1); });
}

int QuitExitCode()
{
    return g_quitExitCode;
}

int GetSystemMetrics(int index)
{
    // Only the icon metrics are known; any other index gives 0.
    return index == SM_CXICON || index == SM_CYICON ? kStandardIconSize : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowCore::Instance().Send(window, message, wParam, lParam);
}

