#include "CollectedLines.h"

#include <gtest/gtest.h>

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

std::string Shown()
{
    std::string shown;
    for (const std::string& line : g_lines)
        shown += "\n  " + line;
    return shown;
}

namespace {

// So that no test reads the lines of the one before it, in whichever suite that was.
class ClearLines : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { g_lines.clear(); }
};

// Appended before main runs, as the test programs use GoogleTest's own main.
const bool g_clearing = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ClearLines);
    return true;
}();

} // namespace
