// Status lines are text to read, never commands to a terminal: a name from the
// manifest may hold an escape sequence or a line break that would recolour the
// console or fake a line. Called by the dialog for every line, on any thread, and by
// the publisher's tool for every name it prints.
#pragma once

#include <string>

// The line with each control character (C0, DEL and the C1 controls in UTF-8) as a
// visible escape: "\n", "\r", "\t", otherwise "\x1B" or "\u009B". Everything else,
// backslashes and other UTF-8 included, stays as it is.
std::string VisibleText(const std::string& line);
