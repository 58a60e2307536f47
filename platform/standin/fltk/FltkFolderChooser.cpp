/*
 * Runs FLTK's native chooser in directory mode, with the title and, when given, the start folder.
 */
#include "FltkFolderChooser.h"

#include <FL/Fl_Native_File_Chooser.H>

namespace {

// Fl_Native_File_Chooser::show's answer for a choice made (1 is a cancel, -1 a failure).
constexpr int kChosen = 0;

} // namespace

bool ChooseFolderWithFltk(const std::string& title, const std::string& startFolder, std::string& folder)
{
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(title.c_str());
    if (!startFolder.empty())
        chooser.directory(startFolder.c_str());
    // A cancel, a failure or an empty name returns false and leaves folder unchanged.
    if (chooser.show() != kChosen || chooser.filename() == nullptr || *chooser.filename() == '\0')
        return false;
    folder = chooser.filename();
    return true;
}
