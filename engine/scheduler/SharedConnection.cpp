/*
 * Counts the streams each transfer places on the shared connection by local port, and judges when
 * a new port means full or a successor.
 */
#include "SharedConnection.h"

bool SharedConnection::Join(Place& place, int localPort, bool multiplexed)
{
    // Leaving first keeps a transfer that reconnects from being counted twice.
    Leave(place);
    place.port = localPort;
    if (localPort != m_port) {
        if (m_carried > 0) {
            if (!multiplexed)
                return true; // a connection a transfer, as HTTP/1.1 and FTP go
            // With m_fullAt 0 and 3 carried, a new port means full and m_fullAt becomes 3; a later
            // new port at 2 carried means the old connection is closing.
            if (m_carried >= m_fullAt) {
                m_fullAt = m_carried;
                return false;
            }
        }
        m_port = localPort;
        m_carried = 0;
        m_mostServed = Served();
        m_served = 0;
    }
    ++m_carried;
    place.counted = true;
    return true;
}

void SharedConnection::Leave(Place& place, bool delivered)
{
    if (place.counted && place.port == m_port && m_carried > 0) {
        --m_carried;
        if (delivered)
            ++m_served;
    }
    place.counted = false;
}
