// A real server started for a test: one of the scripts in tests/servers, run with
// Debian's Python on a free loopback port, stopped when the object goes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class ServerProcess {
public:
    // script is a file name in tests/servers; waits until the server listens.
    ServerProcess(const std::string& script, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }
    std::string Base() const; // "127.0.0.1:<port>"

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// A port on which nothing listens (bound once, then released).
int UnusedPort();
