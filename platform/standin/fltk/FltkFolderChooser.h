// The folder chooser of the FLTK back end: FLTK's native chooser, which is the
// desktop's own (GTK's) where that can be loaded and FLTK's own otherwise. Called on
// the user-interface thread; it runs its own loop until the user answers.
#pragma once

#include <string>

// True with the absolute folder chosen; false when cancelled or no chooser opened.
bool ChooseFolderWithFltk(const std::string& title, const std::string& startFolder, std::string& folder);
