// The stand-in's forms of the system calls the application makes outside its window
// objects, where Windows has its own (LoadBitmap, PostQuitMessage, ...).
#pragma once

#include <cstdint>

#include "WinTypes.h"

using INT_PTR = intptr_t;
using HINSTANCE = void*;

HBITMAP LoadBitmap(HINSTANCE instance, UINT id);
void PostQuitMessage(int exitCode);
int GetSystemMetrics(int index);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The exit code last given to PostQuitMessage, or 0 (for the tests).
int QuitExitCode();
