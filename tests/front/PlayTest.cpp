#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "LocalPath.h"
#include "Runtime.h"
#include "TempDir.h"

namespace {

// A stand-in game that records its working directory and arguments in launched.txt.
void WriteGame(const TempDir& dir, const std::string& relative)
{
#ifdef _WIN32
    std::filesystem::copy_file(QUORV_FAKE_GAME, std::filesystem::u8path(dir / relative));
#else
    dir.Write(relative, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$(pwd)/launched.txt\"\n");
    chmod((dir / relative).c_str(), 0755);
#endif
}

// One spelling of a path, whichever separators the system gave it.
std::string Generic(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The game starts detached: its record appears when it has run, on a loaded machine
// seconds later.
std::string WaitForFile(const TempDir& dir, const std::string& relative)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dir.Read(relative).find("quorv]") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dir.Read(relative);
}

} // namespace

TEST(Play, FindsTheGameHereOrOneUpOrSaysSo)
{
    struct Case {
        const char* name;
        const char* gameAt; // nullptr: nowhere
        const char* startIn;
        const char* launchedIn;
    } const cases[] = {
        {"in the working directory", "game/Hovra.exe", "game", "game"},
        {"only in the parent", "game/Hovra.exe", "game/quorv", "game"},
        {"nowhere", nullptr, "game/quorv", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.MakeDir("game/quorv");
        if (c.gameAt != nullptr)
            WriteGame(dir, c.gameAt);
        ScopedChdir here(dir / c.startIn);
        DialogSession session;
        session.Click(IDC_PLAY);
        if (c.launchedIn == nullptr) {
            EXPECT_EQ(session.Lines(), (std::vector<std::string>{"ERROR Launching Game", "Unable to find EXE"}));
            EXPECT_TRUE(session.Open());
            EXPECT_EQ(Generic(CurrentDirectory()), dir / c.startIn); // restored
            continue;
        }
        const int result = session.Result(); // the quit message ended the dialog
#ifndef _WIN32 // on Windows what DoModal gives then is the system's, and play_test.sh checks the status
        EXPECT_EQ(result, -1);
        EXPECT_EQ(QuitExitCode(), 0);
#endif
        (void)result;
        const std::string record = WaitForFile(dir, std::string(c.launchedIn) + "/launched.txt");
        EXPECT_EQ(Generic(record), dir / c.launchedIn + "\n[+set]\n[fs_game]\n[quorv]\n");
    }
}

#ifndef _WIN32 // there the system splits it
TEST(Play, CommandLineSplitsAsTheOriginalPlatform)
{
    EXPECT_EQ(SplitCommandLine("Hovra.exe +set fs_game quorv"),
              (std::vector<std::string>{"Hovra.exe", "+set", "fs_game", "quorv"}));
    EXPECT_EQ(SplitCommandLine("a \"b c\"  d\\\\\"e f\" g\\h \\\"q"),
              (std::vector<std::string>{"a", "b c", "d\\e f", "g\\h", "\"q"}));
}
#endif
