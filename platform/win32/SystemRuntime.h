// On Windows the C runtime and process calls are the system's own.
#pragma once

#include <direct.h>
#include <process.h>

#include "WinTypes.h"

