// The one connection a multiplexed (HTTP/2) mirror's transfers share as streams, as the
// scheduler sees it from each transfer's connection (its local port, which libcurl
// names before the request goes out): how many are on it, and how many it carried when
// libcurl wanted another connection for one more. The DownloadScheduler keeps one per
// mirror and calls it from its Run, on one thread.
#pragma once

class SharedConnection {
public:
    // One transfer's place: on which connection it is, and whether it is counted there.
    struct Place {
        int port = 0;
        bool counted = false;
    };

    // The transfer at place now has its connection at localPort (new, reused, or another
    // one for a request libcurl sends again). False when libcurl made another connection
    // while the shared one carries streams and no fewer than when it was last full: it
    // is full, and the request is to be held back (Carried() says how many it carries).
    // A shared connection that takes no more while it carries fewer than that is
    // closing, and its successor becomes the shared one. Of a mirror that is not
    // multiplexed, every connection is taken.
    bool Join(Place& place, int localPort, bool multiplexed);
    // The transfer at place has ended (delivered: with every byte), or is sent again.
    void Leave(Place& place, bool delivered = false);
    int Carried() const { return m_carried; }
    // The most transfers one connection delivered, the shared one so far included: what
    // a server that closes each connection after so many requests lets one carry.
    int Served() const { return m_served > m_mostServed ? m_served : m_mostServed; }

private:
    int m_port = 0;    // the local port of the shared connection
    int m_carried = 0; // transfers on it now
    int m_fullAt = 0;  // what it carried when libcurl last wanted another
    int m_served = 0;  // transfers it delivered
    int m_mostServed = 0; // of the connections shared before it
};
