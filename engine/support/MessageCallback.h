// How the engine reports text lines: a plain function, called on the thread that runs
// the engine; the string lives only during the call. A null callback silences the engine.
#pragma once

#include <string>

using MessageCallback = void (*)(const std::string& message);

// Passes text to report, or drops it when the engine was given none.
inline void Report(MessageCallback report, const std::string& text)
{
    if (report != nullptr)
        report(text);
}
