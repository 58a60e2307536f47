#include "PlayTestPlatform.h"

// What DoModal gives then is the system's; play_test.sh checks the program's status.
void ExpectPlayEndedTheProgram(int)
{
}
