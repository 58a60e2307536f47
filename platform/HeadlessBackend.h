// The back end with no display: the dialog's state lives in the core and nothing is
// drawn. Tests drive it through WindowCore (buttons, keys, the clock); the console
// mode uses it with the real clock and hears every new status line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "WindowCore.h"

class HeadlessBackend : public Backend {
public:
    using LineListener = std::function<void(const std::string& line)>;
    explicit HeadlessBackend(bool virtualClock, LineListener onLineAdded = {});

    void Open(WindowState& dialog) override;
    void Close() override;
    void ControlChanged(WindowState& control) override;
    void Wait(int64_t maxMs) override;
    void Wake() override;
    void ShowMessageBox(const MessageBoxRecord& box) override;
    bool VirtualClock() const override { return m_virtualClock; }

    bool Opened() const { return m_opened; }
    // How many messages changed this control so far (user-interface thread).
    int Changes(const WindowState& control) const;
    int MessageBoxesBeforeOpen() const { return m_boxesBeforeOpen; }

private:
    bool m_virtualClock;
    LineListener m_onLineAdded;
    std::map<const WindowState*, size_t> m_linesHeard;
    std::map<const WindowState*, int> m_changes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_boxesBeforeOpen{0};
    int m_boxes = 0;
};
