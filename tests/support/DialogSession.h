// Runs the main dialog on a user-interface thread of its own with the headless back
// end and a clock the test advances; the test thread reads and presses through it.
// Every wait is bounded: a dialog that does not open, answer or close ends the test
// process with a line saying so.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessBackend.h"
#include "WinUpdaterDlg.h"

class DialogSession {
public:
    // The listener, if any, hears each status line on the user-interface thread.
    explicit DialogSession(HeadlessBackend::LineListener onLineAdded = {});
    ~DialogSession(); // presses Exit if the dialog is still open

    CWinUpdaterDlg& Dialog() { return *m_dialog; }
    HeadlessBackend& Backend() { return *m_backend; }
    // Runs work on the user-interface thread and waits for it.
    void OnUi(const std::function<void()>& work);
    void Click(int id);
    void Advance(int64_t ms);
    // What the controls show, read through their messages.
    std::vector<std::string> Lines();
    int Pos(CWnd& bar);
    bool UpdateEnabled();
    // Waits until the run's worker has returned (at most timeoutSeconds).
    bool WaitForRunEnd(int timeoutSeconds = 60);
    // Waits for DoModal to return and gives its result.
    int Result();
    bool Open();

private:
    CWinUpdaterDlg* m_dialog = nullptr;
    HeadlessBackend* m_backend = nullptr;
    std::thread m_ui;
    std::promise<int> m_result;
    std::future<int> m_resultFuture;
    bool m_joined = false;
};
