#include "DialogSession.h"

#include <chrono>
#include <stdexcept>

#include "WinUpdater.h"

DialogSession::DialogSession() : m_resultFuture(m_result.get_future())
{
    if (AfxGetApp() != &theApp) // also links the application object in
        throw std::logic_error("no application object");
    auto backend = std::make_unique<HeadlessBackend>(true);
    m_backend = backend.get();
    WindowCore::Instance().SetBackend(std::move(backend));
    std::promise<CWinUpdaterDlg*> created;
    auto ready = created.get_future();
    m_ui = std::thread([this, &created] {
        CWinUpdaterDlg dialog;
        created.set_value(&dialog);
        m_result.set_value(static_cast<int>(dialog.DoModal()));
    });
    m_dialog = ready.get();
    while (!m_backend->Opened())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    WindowCore::Instance().RunOnUiThread(work);
}

void DialogSession::Click(int id)
{
    OnUi([id] { WindowCore::Instance().ClickButton(id); });
}

void DialogSession::Advance(int64_t ms)
{
    OnUi([ms] { WindowCore::Instance().AdvanceClock(ms); });
}

std::vector<std::string> DialogSession::Lines()
{
    std::vector<std::string> lines;
    OnUi([&] { lines = m_dialog->m_statusList.m_hWnd->lines; });
    return lines;
}

int DialogSession::Pos(CProgressCtrl& bar)
{
    return bar.GetPos();
}

bool DialogSession::UpdateEnabled()
{
    return m_dialog->m_updateButton.IsWindowEnabled() != FALSE;
}

bool DialogSession::WaitForRunEnd(int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (m_dialog->m_activeRuns.load() > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int DialogSession::Result()
{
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
