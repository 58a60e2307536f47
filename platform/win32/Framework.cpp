#include "Framework.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "DialogInit.h"
#include "ShownLine.h"
#include "WideText.h"

namespace {

std::atomic<DWORD> g_uiThread{0};
bool g_dialogsHidden = false;
// Where a DIALOGEX template keeps its style: after version, signature, help id and
// extended style.
constexpr size_t kDialogExStyleOffset = 12;


// Why a dialog's window could not be made; under wine, for one, when there is no
// display to make it on, and the system then gives no error code.
std::string WindowFailure(DWORD code)
{
    const std::string what = "its window could not be made";
    return code != 0 ? what + ": " + SystemErrorText(code) : what + " (is there a display?)";
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CDialog*>(lParam)->m_hWnd = window;
    }
    auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    LRESULT result = 0;
    // The system still paints what the handler did not.
    const bool handled = dialog->OnWndMsg(message, wParam, lParam, result) && message != WM_PAINT;
    if (message == WM_INITDIALOG) {
        if (auto afterInit = DialogInitListener())
            afterInit(*dialog);
    }
    if (!handled)
        return FALSE;
    if (message == WM_INITDIALOG || message == WM_QUERYDRAGICON)
        return static_cast<INT_PTR>(result); // answered directly, not through DWLP_MSGRESULT
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

// A list box with WS_HSCROLL scrolls sideways only as far as its horizontal extent:
// widened to each line added, so that the longest one can be read to its end. (Its
// style shows WS_HSCROLL only while the bar is shown, so it is not asked; a list
// without the style ignores the extent.)
void WidenForLine(HWND list, const std::wstring& line)
{
    const HDC dc = GetDC(list);
    if (dc == nullptr)
        return;
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    constexpr int kMargin = 8; // the list's own inner margins
    const LRESULT wanted = size.cx + kMargin;
    if (wanted > ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0))
        ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(wanted), 0);
}

} // namespace

// ---- CWnd

// Text crosses this layer as UTF-8: the messages that carry text are turned into
// their wide forms here, in both directions.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_ADDSTRING:
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        const std::wstring wide = WideText(message == LB_ADDSTRING ? ShownLine(text) : std::string(text));
        const LRESULT result = ::SendMessageW(m_hWnd, message, wParam, reinterpret_cast<LPARAM>(wide.c_str()));
        if (message == LB_ADDSTRING)
            WidenForLine(m_hWnd, wide);
        return result;
    }
    case LB_GETTEXTLEN: // in bytes of UTF-8, as LB_GETTEXT then writes them
    case LB_GETTEXT: {
        const LRESULT length = ::SendMessageW(m_hWnd, LB_GETTEXTLEN, wParam, 0);
        if (length == LB_ERR)
            return LB_ERR;
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        wide.resize(static_cast<size_t>(::SendMessageW(m_hWnd, LB_GETTEXT, wParam, reinterpret_cast<LPARAM>(wide.data()))));
        const std::string text = Utf8Text(wide);
        if (message == LB_GETTEXT)
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
        std::wstring wide(static_cast<size_t>(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
        wide.resize(static_cast<size_t>(
            ::SendMessageW(m_hWnd, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()))));
        std::string text = Utf8Text(wide);
        if (message == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(text.size());
        if (wParam == 0)
            return 0;
        // Cut to fit, as the system cuts, but never inside a character.
        size_t fits = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        while (fits > 0 && fits < text.size() && (static_cast<unsigned char>(text[fits]) & 0xC0) == 0x80)
            --fits;
        text.resize(fits);
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    default:
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    // A disabled control keeps no keyboard focus, and with none Enter and Escape no
    // longer reach the dialog. The focus goes to the next control that is not a push
    // button: one with the focus would take Enter for itself.
    if (!enable && GetFocus() == m_hWnd) {
        const HWND dialog = GetParent(m_hWnd);
        const auto isPushButton = [](HWND control) {
            return (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
        };
        const HWND first = GetNextDlgTabItem(dialog, m_hWnd, FALSE);
        HWND next = first;
        while (next != nullptr && next != m_hWnd && isPushButton(next)) {
            next = GetNextDlgTabItem(dialog, next, FALSE);
            if (next == first) // round the whole tab order: push buttons only
                next = nullptr;
        }
        if (next != nullptr && next != m_hWnd)
            ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        else
            ::SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    }
    return ::EnableWindow(m_hWnd, enable);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void (*timerProc)(HWND, UINT, UINT_PTR, DWORD))
{
    return ::SetTimer(m_hWnd, id, elapseMs, reinterpret_cast<TIMERPROC>(timerProc));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return ::MessageBoxW(m_hWnd, WideText(text != nullptr ? text : "").c_str(),
                         WideText(caption != nullptr ? caption : "Error").c_str(), type);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(CRect* rect) const
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    *rect = CRect{client.left, client.top, client.right, client.bottom};
}

// ---- CDialog

// A hidden dialog runs in a loop of its own, until EndDialog.
struct CDialog::Loop {
    bool hidden = false;
    bool ended = false;
    int result = 0;

    INT_PTR RunHidden(CDialog& dialog);
};

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_parent(parent), m_loop(std::make_unique<Loop>())
{
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    g_uiThread = GetCurrentThreadId();
    if (g_dialogsHidden)
        return m_loop->RunHidden(*this);
    const INT_PTR result =
        DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_templateId),
                        m_parent != nullptr ? m_parent->m_hWnd : nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    if (result == -1)
        SetDialogFailure(WindowFailure(GetLastError()));
    m_hWnd = nullptr;
    return result;
}

// A modal dialog is always shown by the system's loop; a hidden one is made from a
// copy of its template without WS_VISIBLE and runs in a loop of its own.
INT_PTR CDialog::Loop::RunHidden(CDialog& dialog)
{
    const HINSTANCE instance = AfxGetInstanceHandle();
    const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(dialog.m_templateId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    const HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (loaded == nullptr || size < kDialogExStyleOffset + sizeof(DWORD)) {
        SetDialogFailure("the program's dialog template is missing");
        return -1;
    }
    std::string copy(static_cast<const char*>(LockResource(loaded)), size);
    DWORD style;
    std::memcpy(&style, copy.data() + kDialogExStyleOffset, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(copy.data() + kDialogExStyleOffset, &style, sizeof style);
    hidden = true;
    ended = false;
    const HWND window = CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr,
                                                   DialogProc, reinterpret_cast<LPARAM>(&dialog));
    if (window == nullptr) {
        SetDialogFailure(WindowFailure(GetLastError()));
        return -1;
    }
    MSG message;
    while (!ended && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DestroyWindow(window);
    dialog.m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result)
{
    if (m_loop->hidden) {
        m_loop->result = result;
        m_loop->ended = true;
        PostMessage(WM_NULL); // wakes the loop to see it
        return;
    }
    ::EndDialog(m_hWnd, result);
}

// ---- painting

struct CPaintDC::Paint {
    HWND window;
    PAINTSTRUCT paint{};
};

CPaintDC::CPaintDC(CWnd* window) : m_paint(std::make_unique<Paint>())
{
    m_paint->window = window->m_hWnd;
    m_dc = BeginPaint(m_paint->window, &m_paint->paint);
}

CPaintDC::~CPaintDC()
{
    EndPaint(m_paint->window, &m_paint->paint);
}

void CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    ::DrawIcon(m_dc, x, y, icon);
}

// ---- application

BOOL CWinApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
}

bool AfxIsUserInterfaceThread()
{
    return GetCurrentThreadId() == g_uiThread.load();
}

HINSTANCE AfxGetInstanceHandle()
{
    return GetModuleHandleW(nullptr);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    control.m_hWnd = GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
}

bool OpenWindowSystem(std::string&)
{
    return true; // the system's own
}

void RunDialogsHidden(std::function<void(CDialog&)> afterInit)
{
    g_dialogsHidden = true;
    SetDialogInitListener(std::move(afterInit));
}
