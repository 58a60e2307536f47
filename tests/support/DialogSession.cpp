#include "DialogSession.h"

#include <chrono>
#include <stdexcept>

#include "Deadline.h"
#include "WinUpdater.h"
#include "WindowCore.h"

namespace {

constexpr std::chrono::seconds kOpenSeconds{60};

} // namespace

DialogSession::DialogSession(HeadlessBackend::LineListener onLineAdded) : m_resultFuture(m_result.get_future())
{
    if (AfxGetApp() != &theApp) // also links the application object in
        throw std::logic_error("no application object");
    auto backend = std::make_unique<HeadlessBackend>(true, std::move(onLineAdded));
    m_backend = backend.get();
    WindowCore::Instance().SetBackend(std::move(backend));
    auto opened = std::make_shared<std::promise<CWinUpdaterDlg*>>();
    auto ready = opened->get_future();
    m_ui = std::thread([this, opened] {
        CWinUpdaterDlg dialog;
        // Runs in the dialog's loop, once OnInitDialog is done.
        WindowCore::Instance().Post([opened, &dialog] { opened->set_value(&dialog); });
        m_result.set_value(static_cast<int>(dialog.DoModal()));
    });
    if (ready.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog opening", kOpenSeconds);
    m_dialog = ready.get();
}

DialogSession::~DialogSession()
{
    if (!m_joined) {
        OnUi([] { WindowCore::Instance().PressEscape(); });
        Result();
    }
}

void DialogSession::OnUi(const std::function<void()>& work)
{
    Deadline bound("a call on the user-interface thread");
    WindowCore::Instance().RunOnUiThread(work);
}

void DialogSession::Click(int id)
{
    OnUi([id] { WindowCore::Instance().ClickButton(id); });
}

void DialogSession::Advance(int64_t ms)
{
    OnUi([this, ms] { m_backend->Advance(ms); });
}

std::vector<std::string> DialogSession::Lines()
{
    Deadline bound("reading the status list");
    CListBox& list = m_dialog->m_statusList;
    std::vector<std::string> lines;
    const int count = static_cast<int>(list.SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        std::string line(static_cast<size_t>(list.SendMessage(LB_GETTEXTLEN, i)), '\0');
        list.SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(&line[0]));
        lines.push_back(line);
    }
    return lines;
}

int DialogSession::Pos(CWnd& bar)
{
    Deadline bound("reading a progress bar");
    return static_cast<int>(bar.SendMessage(PBM_GETPOS));
}

bool DialogSession::UpdateEnabled()
{
    Deadline bound("reading the Update button");
    return WindowCore::Instance().IsEnabled(m_dialog->m_updateButton.m_hWnd);
}

bool DialogSession::WaitForRunEnd(int timeoutSeconds)
{
    return m_dialog->m_runs.WaitIdle(std::chrono::seconds(timeoutSeconds));
}

int DialogSession::Result()
{
    if (m_resultFuture.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog closing", kOpenSeconds);
    const int result = m_resultFuture.get();
    if (!m_joined) {
        m_ui.join();
        m_joined = true;
    }
    return result;
}

bool DialogSession::Open()
{
    return WindowCore::Instance().ModalRunning();
}
