// A real server started for a test: one of the scripts in tests/servers, run with
// Debian's Python on a free loopback port, stopped when the object goes. Under wine
// the same Linux process is started from the Windows test.
#pragma once

#include <string>
#include <vector>

#include <cstdint>

class ServerProcess {
public:
    static constexpr int kStartSeconds = 30;
    static constexpr int kStartAttempts = 3;
    // script is a file name in tests/servers; waits until the server listens (it
    // binds port 0 itself and reports the port it got), at most kStartSeconds; one that
    // ends before that is started again, kStartAttempts times in all.
    ServerProcess(const std::string& script, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }
    std::string Base() const; // "127.0.0.1:<port>"

private:
    // One start; false when the server neither listened nor ended in time.
    bool Start(const std::string& script, const std::vector<std::string>& args);
    void Stop();

    int m_pid = -1; // the server's own process id
    int m_port = 0;
};

// A loopback port that refuses connections: bound but not listening, and kept bound
// while the object lives so that no other server can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return m_port; }

private:
    intptr_t m_socket = -1;
    int m_port = 0;
};
