// How the program runs on the stand-in: a shown dialog in an FLTK window, or hidden
// dialogs over the headless back end. Apart from the framework library so that its
// other users need no display libraries.
#include "Framework.h"

#include "FltkBackend.h"
#include "HeadlessBackend.h"
#include "WindowCore.h"

bool OpenWindowSystem(std::string& reason)
{
    if (!FltkBackend::OpenDisplay()) {
        reason = "cannot open a display (is DISPLAY set?)";
        return false;
    }
    WindowCore::Instance().SetBackend(std::make_unique<FltkBackend>());
    return true;
}

void RunDialogsHidden(std::function<void(CDialog&)> afterInit)
{
    WindowCore::Instance().SetBackend(std::make_unique<HeadlessBackend>(false));
    SetDialogInitListener(std::move(afterInit));
}
