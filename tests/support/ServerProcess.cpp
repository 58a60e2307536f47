#include "ServerProcess.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <netinet/in.h>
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

} // namespace

ServerProcess::ServerProcess(const std::string& script, const std::vector<std::string>& args)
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
    FILE* out = fdopen(pipeFds[0], "r");
    if (out == nullptr || std::fscanf(out, "PORT %d", &m_port) != 1) {
        if (out != nullptr)
            std::fclose(out);
        throw std::runtime_error("server " + script + " did not start");
    }
    std::fclose(out);
}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string ServerProcess::Base() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

int UnusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}
