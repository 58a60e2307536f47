// The program's dialog, icon, pictures and version text, made available to the
// platform layer. The application object calls it once, before anything looks one up.
// Each system's part is a file of its own that the build picks.
#pragma once

void UseProgramResources();
