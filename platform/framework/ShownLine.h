// How much of a list line a list box draws. A line of hundreds of thousands of
// characters is more than any window can show, and more than one X request can carry;
// the list box draws its start and a mark, while the console's lines stay whole. Used
// by each back end on the user-interface thread.
#pragma once

#include <string>

constexpr size_t kShownLineLimit = 1000; // bytes, a few screen widths

inline std::string ShownLine(const std::string& line)
{
    if (line.size() <= kShownLineLimit)
        return line;
    size_t cut = kShownLineLimit;
    // Not inside a UTF-8 sequence: back to its lead byte.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut) + "\xE2\x80\xA6"; // an ellipsis
}
