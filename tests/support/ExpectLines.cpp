#include "ExpectLines.h"

#include <gtest/gtest.h>

namespace {

// Whether line holds one of the "|"-separated parts of wanted.
bool HoldsOneOf(const std::string& line, const std::string& wanted)
{
    for (size_t start = 0;;) {
        const size_t bar = wanted.find('|', start);
        if (line.find(wanted.substr(start, bar - start)) != std::string::npos)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

} // namespace

void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    ASSERT_EQ(lines.size(), wanted.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i].empty() && wanted[i][0] == '*')
            EXPECT_TRUE(HoldsOneOf(lines[i], wanted[i].substr(1))) << lines[i] << " holds none of " << wanted[i];
        else
            EXPECT_EQ(lines[i], wanted[i]);
    }
}
