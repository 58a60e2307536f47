// The session over the headless back end: the core's own input calls and records.
#include "DialogSession.h"

#include <chrono>
#include <stdexcept>

#include "Deadline.h"
#include "WinUpdater.h"
#include "WindowCore.h"

namespace {

constexpr std::chrono::seconds kOpenSeconds{60};

} // namespace

DialogSession::DialogSession(LineListener onLineAdded, bool askForGameFolder) : m_resultFuture(m_result.get_future())
{
    if (AfxGetApp() != &theApp) // also links the application object in
        throw std::logic_error("no application object");
    auto backend = std::make_unique<HeadlessBackend>(true, std::move(onLineAdded));
    m_backend = backend.get();
    WindowCore::Instance().SetBackend(std::move(backend));
    auto opened = std::make_shared<std::promise<CWinUpdaterDlg*>>();
    auto ready = opened->get_future();
    m_ui = std::thread([this, opened, askForGameFolder] {
        CWinUpdaterDlg dialog;
        dialog.SetGameFolderQuestion(askForGameFolder);
        // Runs in the dialog's loop, once OnInitDialog is done.
        WindowCore::Instance().Post([opened, &dialog] { opened->set_value(&dialog); });
        m_result.set_value(static_cast<int>(dialog.DoModal()));
    });
    if (ready.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog opening", kOpenSeconds);
    m_dialog = ready.get();
}

void DialogSession::OnUi(const std::function<void()>& work)
{
    Deadline bound("a call on the user-interface thread");
    WindowCore::Instance().RunOnUiThread(work);
}

void DialogSession::HandlePosted()
{
    auto handled = std::make_shared<std::promise<void>>();
    auto done = handled->get_future();
    WindowCore::Instance().Post([handled] { handled->set_value(); });
    if (done.wait_for(kOpenSeconds) != std::future_status::ready)
        FailHung("the dialog handling its posted messages", kOpenSeconds);
}

void DialogSession::Click(int id)
{
    OnUi([id] { WindowCore::Instance().ClickButton(id); });
}

void DialogSession::PressEnter()
{
    OnUi([] { WindowCore::Instance().PressEnter(0); });
}

void DialogSession::PressEscape()
{
    OnUi([] { WindowCore::Instance().PressEscape(); });
}

void DialogSession::FocusOn(int) {}

// The back end answers the box inside the click.
std::string DialogSession::ClickAnswering(int id, int answer)
{
    const size_t before = WindowCore::Instance().MessageBoxes().size();
    if (answer == kEnter || answer == kEscape)
        m_backend->AnswerMessageBoxesWithKey(answer == kEnter ? HeadlessBackend::kEnter : HeadlessBackend::kEscape);
    else
        m_backend->AnswerMessageBoxes(answer);
    Click(id);
    m_backend->AnswerMessageBoxes(0);
    m_backend->AnswerMessageBoxesWithKey(HeadlessBackend::kNoKey);
    const auto boxes = WindowCore::Instance().MessageBoxes();
    return boxes.size() > before ? boxes.back().text : std::string();
}

void DialogSession::Advance(int64_t ms)
{
    OnUi([this, ms] { m_backend->Advance(ms); });
}

bool DialogSession::UpdateEnabled()
{
    Deadline bound("reading the Update button");
    return WindowCore::Instance().IsEnabled(m_dialog->m_updateButton.m_hWnd);
}

int DialogSession::VisibleRows()
{
    return WindowCore::Instance().ListVisibleRows(m_dialog->m_statusList.m_hWnd);
}

int DialogSession::Changes(CWnd& control)
{
    int count = 0;
    OnUi([&] { count = m_backend->Changes(control.m_hWnd); });
    return count;
}

bool DialogSession::Open()
{
    return WindowCore::Instance().ModalRunning();
}
