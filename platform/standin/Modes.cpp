// How the program runs on the stand-in: a shown dialog in a window of the FLTK module,
// or hidden dialogs over the headless back end. Apart from the framework library so
// that its other users need no display libraries.
#include "Framework.h"

#include "HeadlessBackend.h"
#include "WindowCore.h"
#include "WindowModule.h"

bool OpenWindowSystem(std::string& reason)
{
    std::unique_ptr<Backend> backend;
    if (!LoadWindowBackend(backend, reason))
        return false;
    WindowCore::Instance().SetBackend(std::move(backend));
    return true;
}

void RunDialogsHidden(std::function<void(CDialog&)> afterInit)
{
    WindowCore::Instance().SetBackend(std::make_unique<HeadlessBackend>(false));
    SetDialogInitListener(std::move(afterInit));
}
