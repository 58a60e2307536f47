// Elsewhere the resource script is compiled into tables at build time, which the
// platform layer is handed.
#include "ProgramResources.h"

#include "AppResources.h"
#include "Resources.h"

void UseProgramResources()
{
    UseResources(AppResources());
}
