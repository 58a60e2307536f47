/*
 * Writes plainly, one line per call, when output is not a terminal; on a terminal it returns to
 * column 0, overwrites and clears the rest, keeping the line open until a complete text or End
 * closes it. One mutex orders calls from every thread.
 */
#include "ProgressLine.h"

#include <iostream>

#include "Runtime.h"

namespace {

constexpr const char* kClearToEndOfLine = "\x1b[K";

} // namespace

ProgressLine& ProgressLine::Standard()
{
    // Function-local static: built once, on the first call, in a thread-safe way.
    static ProgressLine line(std::cout);
    return line;
}

bool ProgressLine::Terminal() const
{
    return m_askEachTime ? OutputRewritesLines() : m_terminal;
}

void ProgressLine::Show(const std::string& text, bool complete)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Terminal()) {
        m_out << text << '\n' << std::flush;
        return;
    }
    // A complete report repeating the text just ended is dropped instead of printed as a duplicate
    // line.
    if (complete && !m_open && text == m_lastEnded)
        return;
    m_out << '\r' << text << kClearToEndOfLine;
    m_open = true;
    m_lastEnded.clear();
    if (complete) {
        m_out << '\n';
        m_open = false;
        m_lastEnded = text;
    }
    m_out << std::flush;
}

void ProgressLine::End()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open)
        m_out << '\n' << std::flush;
    m_open = false;
}
