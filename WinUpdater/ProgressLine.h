// The progress lines on standard output. To a file or a pipe each is a line of its
// own; on a terminal they rewrite one line in place, as curl and wget do, and the line
// ends when its transfer is complete or when other text is about to be written. Any
// thread: the update worker shows, the console's status lines end it.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

class ProgressLine {
public:
    // Over standard output, rewriting in place when it is a terminal.
    static ProgressLine& Standard();

    ProgressLine(std::ostream& out, bool terminal) : m_out(out), m_terminal(terminal) {}
    // complete: the transfer behind the text has all its bytes.
    void Show(const std::string& text, bool complete);
    // Ends a line left open on the terminal, before other text follows.
    void End();

private:
    // The standard line asks each time: standard output may be redirected meanwhile.
    explicit ProgressLine(std::ostream& out) : m_out(out), m_askEachTime(true) {}
    bool Terminal() const;

    std::mutex m_mutex;
    std::ostream& m_out;
    bool m_terminal = false;
    bool m_askEachTime = false;
    bool m_open = false;
    std::string m_lastEnded; // the complete line just ended, not shown twice
};
