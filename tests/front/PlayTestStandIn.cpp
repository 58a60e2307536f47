// Play on the stand-in framework: what ends the program after the game starts, and our
// own splitting of the game's command line (on Windows the system splits it).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlayTestPlatform.h"
#include "Framework.h"
#include "Runtime.h"

void ExpectPlayEndedTheProgram(int result)
{
    EXPECT_EQ(result, -1);
    EXPECT_EQ(QuitExitCode(), 0);
}

TEST(Play, CommandLineSplitsAsTheOriginalPlatform)
{
    EXPECT_EQ(SplitCommandLine("Hovra.exe +set fs_game quorv"),
              (std::vector<std::string>{"Hovra.exe", "+set", "fs_game", "quorv"}));
    EXPECT_EQ(SplitCommandLine("a \"b c\"  d\\\\\"e f\" g\\h \\\"q"),
              (std::vector<std::string>{"a", "b c", "d\\e f", "g\\h", "\"q"}));
}
