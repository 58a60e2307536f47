// Under wine a Windows program can start a Linux one, so the tests use the very same
// Python servers. Wine cannot stop such a child, so it is stopped with /bin/kill by the
// process id it reports, and it ends by itself if this test process dies (the
// lifeline below).
#include "ServerProcess.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <winsock2.h>
#include <windows.h>

#include "WideText.h"

#ifndef QUORV_SERVERS_DIR
#error QUORV_SERVERS_DIR must name tests/servers
#endif

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// A Windows path as the Linux child sees it; other arguments stay as they are.
std::string ForLinux(const std::string& argument)
{
    if (argument.size() < 3 || argument[1] != ':' || (argument[2] != '/' && argument[2] != '\\'))
        return argument;
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        throw std::runtime_error("the servers need wine: wine_get_unix_file_name is missing");
    char* unixPath = convert(WideText(argument).c_str());
    if (unixPath == nullptr)
        throw std::runtime_error("no Linux path for " + argument);
    const std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// A loopback port this process listens on and never accepts from: each server
// connects to it, and the system resets those connections when this process ends, also
// when it ends without running any destructor (as a death test's child does).
int LifelinePort()
{
    static const int port = [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, SOMAXCONN) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot make the servers' lifeline");
        return static_cast<int>(ntohs(address.sin_port)); // the socket stays open until the process ends
    }();
    return port;
}

std::string Quoted(const std::string& argument)
{
    return "\"" + argument + "\"";
}

// Runs a Linux command line to its end.
bool RunAndWait(const std::string& commandLine, HANDLE output, DWORD waitMs, PROCESS_INFORMATION* started)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    std::wstring line = WideText(commandLine);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    if (waitMs > 0)
        WaitForSingleObject(process.hProcess, waitMs);
    if (started != nullptr) {
        *started = process;
        return true;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

ServerProcess::ServerProcess(const std::string& script, const std::vector<std::string>& args)
{
    // The child's report goes to a file: a pipe does not reach a Linux process.
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"qsv", 0, name);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE report = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (report == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make the server's report file");
    std::string commandLine = std::string(kPython) + " -u " + Quoted(std::string(QUORV_SERVERS_DIR) + "/" + script);
    for (const std::string& argument : args)
        commandLine += " " + Quoted(ForLinux(argument));
    SetEnvironmentVariableW(L"QUORV_SERVER_LIFELINE", WideText(std::to_string(LifelinePort())).c_str());
    PROCESS_INFORMATION process{};
    const bool started = RunAndWait(commandLine, report, 0, &process);
    CloseHandle(report);
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (started && m_port == 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(name);
        std::string word;
        int port = 0, pid = 0;
        if (in >> word >> port >> word >> pid && pid > 0) {
            m_port = port;
            m_pid = pid;
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    DeleteFileW(name);
    if (m_port <= 0)
        throw std::runtime_error("server " + script + " did not report a port within " +
                                 std::to_string(kStartSeconds) + " s");
}

ServerProcess::~ServerProcess()
{
    Stop();
}

void ServerProcess::Stop()
{
    if (m_pid > 0)
        RunAndWait("/bin/kill " + std::to_string(m_pid), nullptr, 5000, nullptr);
    m_pid = -1;
}

std::string ServerProcess::Base() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

RefusingPort::RefusingPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_socket = static_cast<intptr_t>(bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bound == INVALID_SOCKET || bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    closesocket(static_cast<SOCKET>(m_socket));
    WSACleanup();
}
