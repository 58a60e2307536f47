// The weak checksum of a block map, as rsync's: two 16-bit sums over a window of
// bytes that slide along a file one byte at a time at constant cost. Fed and read by
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class RollingSum {
public:
    // The sums of data[0, length): the window the next Roll moves.
    void Start(const unsigned char* data, size_t length);
    // Moves the window one byte on: out leaves at its start, in joins at its end.
    void Roll(unsigned char out, unsigned char in)
    {
        m_a += static_cast<uint32_t>(in) - out;
        m_b += m_a - m_length * out;
    }
    uint32_t Value() const { return (m_a & 0xFFFFu) | (m_b << 16); }

private:
    uint32_t m_a = 0, m_b = 0, m_length = 0;
};
