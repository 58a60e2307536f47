// The program's resource script, compiled into tables at build time; the application
// object hands it to the platform layer when the program starts.
#pragma once

#include "Resources.h"

const ResourceTable& AppResources();
