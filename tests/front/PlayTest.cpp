#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "DialogSession.h"
#include "GameStandIn.h"
#include "LocalPath.h"
#include "PlayTestPlatform.h"
#include "Runtime.h"
#include "TempDir.h"

namespace {

// One spelling of a path, whichever separators the system gave it.
std::string Generic(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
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
        ExpectPlayEndedTheProgram(result);
        const std::string record = WaitForGameRecord(dir, std::string(c.launchedIn) + "/launched.txt");
        EXPECT_EQ(Generic(record), dir / c.launchedIn + "\n[+set]\n[fs_game]\n[quorv]\n");
    }
}
