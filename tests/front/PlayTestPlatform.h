// Play's test, what differs by system: one file each (PlayTestStandIn.cpp,
// PlayTestWin32.cpp), picked by the build.
#pragma once

// Checks what DoModal gave (result) once Play started the game and ended the program.
void ExpectPlayEndedTheProgram(int result);
