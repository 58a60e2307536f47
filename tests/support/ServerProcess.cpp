#include "ServerProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUORV_SERVERS_DIR
#error QUORV_SERVERS_DIR must name tests/servers
#endif

namespace {

// Debian's interpreter, which has pyftpdlib; the first python3 on PATH may not.
constexpr const char* kPython = "/usr/bin/python3";

// The "PORT <n>" line a server prints once it listens; 0 when none came in time, or
// when the server ended first (ended is then true).
int ReadPort(int fd, bool& ended)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ServerProcess::kStartSeconds);
    std::string received;
    while (received.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wanted{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wanted, 1, static_cast<int>(left.count())) <= 0)
            return 0;
        char buffer[64];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ended = true; // before it listened
            return 0;
        }
        received.append(buffer, static_cast<size_t>(got));
    }
    int port = 0;
    return std::sscanf(received.c_str(), "PORT %d", &port) == 1 ? port : 0;
}

} // namespace

ServerProcess::ServerProcess(const std::string& script, const std::vector<std::string>& args)
{
    // A server that ended before it listened (a port it was given taken meanwhile, say)
    // is started again; one that stays silent is not.
    for (int attempt = 1; attempt <= kStartAttempts && m_port <= 0; ++attempt) {
        if (!Start(script, args))
            break;
    }
    if (m_port <= 0)
        throw std::runtime_error("server " + script + " did not report a port within " +
                                 std::to_string(kStartSeconds) + " s");
}

bool ServerProcess::Start(const std::string& script, const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string path = std::string(QUORV_SERVERS_DIR) + "/" + script;
    std::vector<std::string> argv = {kPython, "-u", path};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = fork();
    if (m_pid == 0) {
        // A test that dies must not leave its servers running (or holding its pipes).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(kPython, raw.data());
        _exit(127);
    }
    close(pipeFds[1]);
    bool ended = false;
    m_port = ReadPort(pipeFds[0], ended);
    close(pipeFds[0]);
    if (m_port <= 0)
        Stop();
    return m_port > 0 || ended;
}

ServerProcess::~ServerProcess()
{
    Stop();
}

void ServerProcess::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

std::string ServerProcess::Base() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

RefusingPort::RefusingPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_socket = fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    close(static_cast<int>(m_socket));
}
