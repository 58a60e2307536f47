// The window back end is a module of its own (quorv-window.so), loaded only when a
// window is to be shown, so that a console run never loads the display libraries.
// The module resolves the core's symbols against the program that loads it; the two
// must come from one build, and a file beside the program may have been put there by
// anyone who can write the folder: only the module whose SHA-256 the program was built
// with is loaded, and none of its code runs before that check.
#pragma once

#include <memory>
#include <string>

class Backend;

// What the module exports, by these C names.
extern "C" {
using WindowModuleOpenDisplayFn = bool (*)();
using WindowModuleMakeBackendFn = Backend* (*)();
}
constexpr const char* kWindowModuleOpenDisplaySymbol = "QuorvWindowOpenDisplay";
constexpr const char* kWindowModuleMakeBackendSymbol = "QuorvWindowMakeBackend";
constexpr const char* kWindowModuleFileName = QUORV_WINDOW_MODULE_FILE;

// Loads the module beside the running program, or where the package puts it
// (../lib/quorv-updater/), the first of the two that is there, once its SHA-256 is the
// one built in; connects to the display and makes the back end. On failure reason says
// why and backend stays empty. Main thread, once.
bool LoadWindowBackend(std::unique_ptr<Backend>& backend, std::string& reason);
