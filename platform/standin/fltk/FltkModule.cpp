// The FLTK back end's entry points as a loadable module (WindowModule.h).
#include "FltkBackend.h"

#define QUORV_EXPORT extern "C" __attribute__((visibility("default")))

QUORV_EXPORT bool QuorvWindowOpenDisplay()
{
    return FltkBackend::OpenDisplay();
}

QUORV_EXPORT Backend* QuorvWindowMakeBackend()
{
    return new FltkBackend();
}
