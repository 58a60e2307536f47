#include "DialogSession.h"

#include "Deadline.h"

namespace {

constexpr std::chrono::seconds kCloseSeconds{60};

} // namespace

DialogSession::~DialogSession()
{
    if (!m_joined) {
        PressEscape();
        Result();
    }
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

std::string DialogSession::Caption()
{
    Deadline bound("reading the caption");
    std::string text(static_cast<size_t>(m_dialog->SendMessage(WM_GETTEXTLENGTH)), '\0');
    text.resize(static_cast<size_t>(m_dialog->SendMessage(WM_GETTEXT, text.size() + 1, reinterpret_cast<LPARAM>(&text[0]))));
    return text;
}

int DialogSession::Pos(CWnd& bar)
{
    Deadline bound("reading a progress bar");
    return static_cast<int>(bar.SendMessage(PBM_GETPOS));
}

bool DialogSession::WaitForRunEnd(int timeoutSeconds)
{
    return m_dialog->Runs().WaitIdle(std::chrono::seconds(timeoutSeconds));
}

int DialogSession::Result()
{
    if (m_resultFuture.wait_for(kCloseSeconds) != std::future_status::ready)
        FailHung("the dialog closing", kCloseSeconds);
    const int result = m_resultFuture.get();
    if (!m_joined) {
        m_ui.join();
        m_joined = true;
    }
    return result;
}
