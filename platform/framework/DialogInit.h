// Behind the framework's interface, for the code of both forms: the listener the
// program sets (SetDialogInitListener), and the one call that each form makes in its
// own way for ChooseFolder.
#pragma once

#include <functional>
#include <string>

#include "WinTypes.h"

class CDialog;

// A copy: the listener may be replaced while a copy runs.
std::function<void(CDialog&)> DialogInitListener();
// Says why a DoModal returned -1, for DialogFailure.
void SetDialogFailure(const std::string& reason);
// The form's folder chooser, shown over owner: the system's on Windows, the back
// end's elsewhere. As ChooseFolder.
bool ShowFolderChooser(HWND owner, const std::string& title, const std::string& startFolder, std::string& folder);
