// The status lines the engine reports in a test, for the suites that hand it Collect as
// their MessageCallback. Every test starts with none (a listener clears them as each
// test starts); a test that runs twice clears them between its runs itself.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> g_lines;

// The MessageCallback that keeps each line, in order, in g_lines.
void Collect(const std::string& line);

// g_lines for a failure's message: each on a line of its own, indented.
std::string Shown();
