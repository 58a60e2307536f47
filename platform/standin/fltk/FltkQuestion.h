// The FLTK back end's Yes/No question: its own small window, as fl_choice makes its
// Return button the second of its buttons and its Escape the first, where the question
// may need No on both. Called on the user-interface thread; runs its own loop until
// the user answers.
#pragma once

#include <string>

// True for Yes. Enter presses the default button (No when noByDefault), Escape and the
// window's close answer No.
bool AskWithFltk(const std::string& caption, const std::string& text, bool noByDefault);
