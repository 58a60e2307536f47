// What every system's OwnFile has alike: the judgement in words, and lines read
// through one fixed buffer.
#include "OwnFile.h"

#include <algorithm>
#include <cstring>

// Gives the end of a sentence such as "it is a link"; Regular also reaches the last line, when
// asked after a failed read.
std::string OwnFile::Problem() const
{
    switch (m_kind) {
    case Kind::Missing:
        return "it is not there";
    case Kind::Link:
        return "it is a link";
    case Kind::Folder:
        return "it is a folder";
    case Kind::Other:
        return "it is not a file";
    case Kind::Regular:
    case Kind::Unreadable:
        break;
    }
    // m_error holds the system's words, for Unreadable from Open or for a read that failed later.
    return "it cannot be read: " + m_error;
}

OwnFile::Line OwnFile::NextLine(std::string& line, size_t longest)
{
    line.clear();
    for (;;) {
        if (m_at == m_end) {
            const long long got = Fill();
            if (got < 0)
                return Line::Failed;
            if (got == 0)
                return line.empty() ? Line::End : Line::Unended;
        }
        const char* start = m_buffer.data() + m_at;
        // memchr looks only at the bytes already in the buffer, so a line split across two fills
        // is gathered over several turns.
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', m_end - m_at));
        const size_t length = newline == nullptr ? m_end - m_at : static_cast<size_t>(newline - start);
        // Checked before appending, so line never grows past longest: with longest 10, 8 bytes
        // held and a piece of 5, this gives TooLong.
        if (line.size() + length > longest)
            return Line::TooLong;
        line.append(start, length);
        m_at += length;
        if (newline != nullptr) {
            // Steps over the "\n" itself, so the next call starts on the following line.
            ++m_at;
            return Line::Read;
        }
    }
}

bool OwnFile::ReadRest(std::string& text, size_t limit)
{
    text.clear();
    for (;;) {
        if (m_at == m_end) {
            const long long got = Fill();
            if (got < 0)
                return false;
            if (got == 0)
                return true;
        }
        // Takes no more than would bring text to limit + 1 bytes; one byte past the limit is
        // enough to tell "more" from "exactly limit". With limit 4096, 4000 held and 500 in the
        // buffer, it takes 97, reaching 4097 and returning false.
        const size_t take = std::min(m_end - m_at, limit + 1 - std::min(limit + 1, text.size()));
        text.append(m_buffer.data() + m_at, take);
        m_at += take;
        if (text.size() > limit)
            return false;
    }
}
