// On Windows the calls the application makes outside its window objects are the
// system's own.
#pragma once

#include "WinTypes.h"
