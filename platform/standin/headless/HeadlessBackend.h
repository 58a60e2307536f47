// The back end with no display: the dialog's state lives in the core and nothing is
// drawn. Tests drive it through WindowCore (buttons, keys) and move its manual clock;
// the console mode uses it with real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "Backend.h"

class HeadlessBackend : public Backend {
public:
    using LineListener = std::function<void(const std::string& line)>;
    // A manual clock moves only through Advance; the listener hears each line added
    // to a list box, and each message box, on the user-interface thread.
    explicit HeadlessBackend(bool manualClock, LineListener onLineAdded = {});

    void Open(HWND dialog) override;
    void Close() override;
    void ControlChanged(HWND control) override;
    void Wait(int64_t maxMs) override;
    void Wake() override;
    // Answers with the button AnswerMessageBoxes chose, or with the key's answer
    // (EnterAnswer, EscapeAnswer) that AnswerMessageBoxesWithKey chose; else the box's
    // first button.
    int ShowMessageBox(const MessageBoxRecord& box) override;
    // Nobody sees a chooser here: it is cancelled. (Tests answer through the framework's
    // AnswerFolderChoosers.)
    bool ChooseFolder(const std::string& title, const std::string& startFolder, std::string& folder) override;
    const Clock& GetClock() const override;

    // User-interface thread: moves the manual clock on, firing the timers due.
    void Advance(int64_t ms);
    // How many messages changed this control so far (user-interface thread).
    int Changes(HWND control) const;
    int MessageBoxesBeforeOpen() const { return m_boxesBeforeOpen; }
    // Any thread: how often the user-interface thread was woken so far, once for each
    // message sent to it from another thread or posted to it (a hand-over).
    int Wakes() const { return m_wakes; }
    // Any thread: the button that the message boxes shown from now on are answered
    // with, as the user would press it (IDYES, IDNO, ...).
    void AnswerMessageBoxes(int button) { m_answer = button; }
    // Any thread: the message boxes shown from now on are answered as this key answers
    // them, as the user would press it (kNoKey: as AnswerMessageBoxes says).
    enum Key { kNoKey, kEnter, kEscape };
    void AnswerMessageBoxesWithKey(Key key) { m_key = key; }

private:
    bool m_manualClock;
    ManualClock m_manual;
    SteadyClock m_steady;
    LineListener m_onLineAdded;
    std::map<HWND, size_t> m_linesHeard;
    std::map<HWND, int> m_changes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    std::atomic<int> m_wakes{0};
    std::atomic<int> m_boxesBeforeOpen{0};
    int m_boxes = 0;
    std::atomic<int> m_answer{0}; // 0: the first button
    std::atomic<Key> m_key{kNoKey};
};
