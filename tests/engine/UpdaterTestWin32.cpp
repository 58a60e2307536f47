// The Updater's suite on Windows: its odd name without "?", which no Windows file name has.
#include "UpdaterTest.h"

const char* const kOddName = "odd name #1 caf\xc3\xa9.bin";
