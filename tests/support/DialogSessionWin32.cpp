// The session over the system's own dialog. Work reaches the user-interface thread
// as a message sent to a message-only window of that thread, which the dialog's loop
// serves like any other; keys go through the system's dialog manager, clicks through
// the buttons themselves, and the list and bars are watched by subclassing them.
#include "DialogSession.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "Deadline.h"
#include "WideText.h"
#include "WinUpdater.h"

namespace {

constexpr std::chrono::seconds kOpenSeconds{60};
constexpr std::chrono::seconds kBoxSeconds{30};
constexpr int kMessageBoxTextId = 0xFFFF; // the system's message box shows its text in this static
constexpr UINT kRunWork = WM_APP + 1;
constexpr UINT kPostedReached = WM_APP + 2; // lParam: the promise to keep
constexpr wchar_t kRunnerClass[] = L"QuorvTestRunner";

LRESULT CALLBACK RunnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunWork) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    if (message == kPostedReached) {
        reinterpret_cast<std::promise<void>*>(lParam)->set_value();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeRunner()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW runnerClass{};
        runnerClass.lpfnWndProc = RunnerProc;
        runnerClass.hInstance = GetModuleHandleW(nullptr);
        runnerClass.lpszClassName = kRunnerClass;
        RegisterClassW(&runnerClass);
    });
    return CreateWindowExW(0, kRunnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

bool ChangesControl(UINT message)
{
    switch (message) {
    case LB_ADDSTRING:
    case LB_SETTOPINDEX:
    case PBM_SETPOS:
    case PBM_SETRANGE:
    case PBM_SETRANGE32:
    case PBM_DELTAPOS:
    case PBM_STEPIT:
        return true;
    default:
        return false;
    }
}

// A key as the dialog's loop hands it on: to the dialog manager, for the control
// with the focus.
void PressKey(HWND dialog, WPARAM key)
{
    if (dialog == nullptr)
        return;
    const HWND focus = GetFocus();
    MSG down{focus != nullptr ? focus : dialog, WM_KEYDOWN, key, 1, GetTickCount(), {}};
    if (!IsDialogMessageW(dialog, &down)) {
        TranslateMessage(&down);
        DispatchMessageW(&down);
    }
}

// The message box the dialog has open: a dialog window of its thread that it owns.
HWND OpenMessageBox(HWND dialog)
{
    struct Search {
        HWND owner, found;
    } search{dialog, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(dialog, nullptr),
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (window != s.owner && GetWindow(window, GW_OWNER) == s.owner && std::wstring(name) == L"#32770" &&
                IsWindowVisible(window)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

// Sees every message the watched controls get, on the user-interface thread.
struct DialogSessionWin32 {
    static LRESULT CALLBACK Watch(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data)
    {
        auto* session = reinterpret_cast<DialogSession*>(data);
        if (message == WM_NCDESTROY)
            RemoveWindowSubclass(control, Watch, id);
        if (ChangesControl(message))
            ++session->m_changes[control];
        const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
        if (message == LB_ADDSTRING && session->m_onLineAdded)
            session->m_onLineAdded(Utf8Text(reinterpret_cast<const wchar_t*>(lParam)));
        return result;
    }
};

DialogSession::DialogSession(LineListener onLineAdded, bool askForGameFolder)
    : m_onLineAdded(std::move(onLineAdded)), m_resultFuture(m_result.get_future())
{
    if (AfxGetApp() != &theApp) // also links the application object in
        throw std::logic_error("no application object");
    theApp.CWinApp::InitInstance(); // the common controls
    auto opened = std::make_shared<std::promise<CWinUpdaterDlg*>>();
    auto ready = opened->get_future();
    m_ui = std::thread([this, opened, askForGameFolder] {
        m_runner = MakeRunner();
        CWinUpdaterDlg dialog;
        dialog.SetGameFolderQuestion(askForGameFolder);
        SetDialogInitListener([this, opened, &dialog](CDialog&) {
            for (CWnd* control : {static_cast<CWnd*>(&dialog.m_statusList), static_cast<CWnd*>(&dialog.m_transferProgress),
                                  static_cast<CWnd*>(&dialog.m_filesProgress)})
                SetWindowSubclass(control->m_hWnd, DialogSessionWin32::Watch, 1, reinterpret_cast<DWORD_PTR>(this));
            opened->set_value(&dialog);
        });
        const int result = static_cast<int>(dialog.DoModal());
        SetDialogInitListener({});
        DestroyWindow(m_runner);
        m_result.set_value(result);
    });
    if (ready.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog opening", kOpenSeconds);
    m_dialog = ready.get();
    m_window = m_dialog->m_hWnd;
}

void DialogSession::OnUi(const std::function<void()>& work)
{
    Deadline bound("a call on the user-interface thread");
    SendMessageW(m_runner, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
}

// Posted messages of one thread are handled in order, whichever of its windows they go to.
void DialogSession::HandlePosted()
{
    std::promise<void> handled;
    auto done = handled.get_future();
    PostMessageW(m_runner, kPostedReached, 0, reinterpret_cast<LPARAM>(&handled));
    if (done.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog handling its posted messages", kOpenSeconds);
}

void DialogSession::Click(int id)
{
    OnUi([this, id] {
        const HWND button = GetDlgItem(m_dialog->m_hWnd, id);
        if (button != nullptr && IsWindowEnabled(button))
            SendMessageW(button, BM_CLICK, 0, 0);
    });
}

void DialogSession::PressEnter()
{
    OnUi([this] { PressKey(m_dialog->m_hWnd, VK_RETURN); });
}

void DialogSession::PressEscape()
{
    OnUi([this] { PressKey(m_dialog->m_hWnd, VK_ESCAPE); });
}

// The click is posted, as the box's own loop then holds the user-interface thread; the
// answer goes to the box as its button's command.
std::string DialogSession::ClickAnswering(int id, int answer)
{
    const HWND button = GetDlgItem(m_window, id);
    if (button == nullptr || !IsWindowEnabled(button))
        return "";
    PostMessageW(button, BM_CLICK, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + kBoxSeconds;
    HWND box = nullptr;
    while ((box = OpenMessageBox(m_window)) == nullptr && std::chrono::steady_clock::now() < deadline)
        Sleep(10);
    if (box == nullptr)
        return "";
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, kMessageBoxTextId, text, 1024);
    if (answer == kEnter || answer == kEscape) {
        // As the user presses it: the box's own loop reads the key.
        PostMessageW(box, WM_KEYDOWN, answer == kEnter ? VK_RETURN : VK_ESCAPE, 0);
    } else {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    }
    while (IsWindow(box) && std::chrono::steady_clock::now() < deadline)
        Sleep(10);
    if (IsWindow(box))
        FailHung("the message box closing", kBoxSeconds);
    OnUi([] {}); // the click's handler has returned
    return Utf8Text(text);
}

void DialogSession::FocusOn(int id)
{
    OnUi([this, id] {
        SendMessageW(m_dialog->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(m_dialog->m_hWnd, id)), TRUE);
    });
}

bool DialogSession::UpdateEnabled()
{
    return IsWindowEnabled(m_dialog->m_updateButton.m_hWnd) != FALSE;
}

int DialogSession::VisibleRows()
{
    const HWND list = m_dialog->m_statusList.m_hWnd;
    RECT client{};
    GetClientRect(list, &client);
    const LRESULT rowHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    return rowHeight > 0 ? static_cast<int>((client.bottom - client.top) / rowHeight) : 0;
}

int DialogSession::Changes(CWnd& control)
{
    int count = 0;
    OnUi([&] { count = m_changes[control.m_hWnd]; });
    return count;
}

// EndDialog hides the window at once; DoModal returns a little later.
bool DialogSession::Open()
{
    return m_resultFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready && IsWindowVisible(m_window);
}
