// Compares status lines with wanted ones: a wanted line that starts with "*" only has
// to occur inside its line (for libcurl's texts, which carry ports and counts), and
// "|" separates the words of different libcurl versions for the same failure.
#pragma once

#include <string>
#include <vector>

void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);
