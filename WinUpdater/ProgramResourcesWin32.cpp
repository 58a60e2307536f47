// On Windows the resources are the executable's own (windres compiles them in), where
// the system finds them unasked.
#include "ProgramResources.h"

void UseProgramResources() {}
