#include <chrono>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "LocalPath.h"
#include "Runtime.h"
#include "TempDir.h"

namespace {

// A stand-in game that records its arguments and working directory.
void WriteGame(const TempDir& dir, const std::string& relative)
{
    dir.Write(relative, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$(pwd)/launched.txt\"\n");
    chmod((dir / relative).c_str(), 0755);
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
            EXPECT_EQ(CurrentDirectory(), dir / c.startIn); // restored
            continue;
        }
        EXPECT_EQ(session.Result(), -1); // the quit message ended the dialog
        EXPECT_EQ(QuitExitCode(), 0);
        const std::string record = WaitForFile(dir, std::string(c.launchedIn) + "/launched.txt");
        EXPECT_EQ(record, dir / c.launchedIn + "\n[+set]\n[fs_game]\n[quorv]\n");
    }
}

TEST(Play, CommandLineSplitsAsTheOriginalPlatform)
{
    EXPECT_EQ(SplitCommandLine("Hovra.exe +set fs_game quorv"),
              (std::vector<std::string>{"Hovra.exe", "+set", "fs_game", "quorv"}));
    EXPECT_EQ(SplitCommandLine("a \"b c\"  d\\\\\"e f\" g\\h \\\"q"),
              (std::vector<std::string>{"a", "b c", "d\\e f", "g\\h", "\"q"}));
}
