/*
 * Gives POSIX forms of Windows runtime and process calls: a detached thread start, a directory
 * change that turns backslashes into slashes, Windows-style command-line splitting, and a launch
 * that leaves the started program running in its own session. It also holds console helpers:
 * SIGINT or SIGTERM sets one registered cancel flag, SIGPIPE is ignored, terminal output is
 * detected, and the per-user settings folder is derived from the environment. The thread start and
 * the interrupt handler share state only through atomics, so the test hook and the handler need no
 * lock.
 */
#include "Runtime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Consumed by exchange, so one request fails exactly one later _beginthread.
std::atomic<bool> g_failNextThreadStart{false};

// Where a console interrupt goes; read in a signal handler, so both must be lock-free.
std::atomic<std::atomic<bool>*> g_interruptCancels{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// Does only a lock-free load and store; with no flag registered the signal is dropped.
void OnInterrupt(int)
{
    if (std::atomic<bool>* cancel = g_interruptCancels.load())
        cancel->store(true);
}

// The two WinExec results: 2 when the program cannot be started, and 33, above the 31 that marks
// success, once it is started.
constexpr UINT kErrorFileNotFound = 2;
constexpr UINT kStarted = 33;

// pthread_create passes a single void*, so the start routine and its argument travel together in a
// heap block that ThreadMain frees.
struct ThreadStart {
    void (*startAddress)(void*);
    void* argument;
};

void* ThreadMain(void* raw)
{
    // Copied out and freed before the start routine runs, so the block is released even if that
    // routine never returns.
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.startAddress(start.argument);
    return nullptr;
}

std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start) == std::string::npos ? dirs.size() : dirs.find(':', start);
        // An empty PATH entry stands for the working folder: "/usr/bin::/bin" tries /usr/bin, then
        // ., then /bin, and a trailing colon also ends with a try of the working folder.
        const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool IsWindowsExecutable(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    // True only when two bytes can be read and they are "MZ"; a missing or one-byte file gives
    // false.
    return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

} // namespace

uintptr_t _beginthread(void (*startAddress)(void*), unsigned stackSize, void* argument)
{
    if (g_failNextThreadStart.exchange(false))
        return static_cast<uintptr_t>(-1);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached, so nothing joins it; the returned value is only the pthread_t cast to an integer.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    auto* start = new ThreadStart{startAddress, argument};
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, ThreadMain, start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        // The thread never ran, so ThreadMain will not free the block.
        delete start;
        return static_cast<uintptr_t>(-1);
    }
    return static_cast<uintptr_t>(thread);
}

void FailNextThreadStartForTesting()
{
    g_failNextThreadStart = true;
}

int _chdir(const char* path)
{
    // Example: "sub\dir" becomes "sub/dir".
    std::string converted = path;
    for (char& c : converted) {
        if (c == '\\')
            c = '/';
    }
    return chdir(converted.c_str());
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // A run of backslashes before a quote yields half as many backslashes, and an odd count
        // makes the quote literal: three backslashes and a quote give one backslash and a quote,
        // two give one backslash and toggle quoting. Before any other character the run is kept
        // whole.
        if (c == '\\') {
            size_t slashes = 0;
            while (i < commandLine.size() && commandLine[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < commandLine.size() && commandLine[i] == '"') {
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1)
                    current += '"';
                else
                    quoted = !quoted;
            } else {
                current.append(slashes, '\\');
                // Steps back so the loop's ++i lands on the character after the run instead of
                // skipping it.
                --i;
            }
            inArgument = true;
        } else if (c == '"') {
            quoted = !quoted;
            // Marks an argument even when nothing is inside, so "" yields an empty argument.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                args.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

UINT WinExec(LPCSTR commandLine, UINT)
{
    std::vector<std::string> args = SplitCommandLine(commandLine != nullptr ? commandLine : "");
    if (args.empty())
        return kErrorFileNotFound;
    // The program is looked for in the working directory, never on PATH.
    const std::string program = args[0].find('/') == std::string::npos ? "./" + args[0] : args[0];
    struct stat info {};
    // Checked here because the exec happens in a process that is never waited for; a missing or
    // non-regular file is reported only by this test.
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return kErrorFileNotFound;
    args[0] = program;
    if (IsWindowsExecutable(program)) {
        const std::string wine = FindOnPath("wine");
        // Without wine on PATH the Windows executable is run directly.
        if (!wine.empty())
            args.insert(args.begin(), wine);
    }
    // argv points into the strings of args, so args must not change before execv; fork gives the
    // child its own copy of both.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return kErrorFileNotFound;
    if (child == 0) {
        // The grandchild runs the program in its own session, so it outlives us.
        setsid();
        // The intermediate child exits at once, so the grandchild, which is not a session leader,
        // is reparented and keeps running after this process ends.
        if (fork() != 0)
            _exit(0);
        // Only stdin is redirected; stdout and stderr stay shared with this process.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Waits only for the intermediate child, which exits at once, so kStarted means the file check
    // and the first fork succeeded, not that execv did.
    waitpid(child, &status, 0);
    return kStarted;
}

void LoadLibrariesFromSystemFolderOnly() {} // the window module is checked by its SHA-256

void UseParentConsole() {} // a program here has its terminal already

bool OutputRewritesLines()
{
    // Output to a pipe or a file gives false.
    return isatty(STDOUT_FILENO) != 0;
}

void CancelOnConsoleInterrupt(std::atomic<bool>& cancel)
{
    // Set before the handlers are installed, so the first signal finds the flag; only one flag is
    // kept, a later call replaces it, and the flag must stay alive while a handler may still fire.
    g_interruptCancels = &cancel;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps interrupted blocking calls going, so the signal only sets the flag.
    action.sa_flags = SA_RESTART | SA_RESETHAND; // the second one ends the program
    for (int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

// A write to a closed pipe then fails with EPIPE instead of ending the process.
void KeepRunningWhenOutputCloses()
{
    ::signal(SIGPIPE, SIG_IGN);
}

// Gives the folder as a root and a relative part below it: with XDG_CONFIG_HOME=/cfg, "/cfg" and
// the program's folder name; otherwise $HOME and ".config/" plus that name. False when HOME is
// unset or relative.
bool UserSettingsFolder(std::string& base, std::string& below)
{
    // As the XDG convention has it: a relative XDG_CONFIG_HOME counts as unset.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        base = configHome;
        below = "quorv-updater";
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return false;
    base = home;
    below = ".config/quorv-updater";
    return true;
}
