// How the engine reports text lines: a plain function, called on the thread that runs
// the engine; the string lives only during the call. A null callback silences the engine.
#pragma once

#include <string>

using MessageCallback = void (*)(const std::string& message);
