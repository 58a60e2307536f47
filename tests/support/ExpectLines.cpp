#include "ExpectLines.h"

#include <gtest/gtest.h>

void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    ASSERT_EQ(lines.size(), wanted.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i].empty() && wanted[i][0] == '*')
            EXPECT_NE(lines[i].find(wanted[i].substr(1)), std::string::npos) << lines[i];
        else
            EXPECT_EQ(lines[i], wanted[i]);
    }
}
