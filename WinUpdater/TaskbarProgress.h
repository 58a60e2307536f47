// The run's progress on the window's taskbar button, where the system has one (the
// Windows taskbar's green bar, red for a failed run); elsewhere it does nothing. Each
// system's part is a file of its own that the build picks. The dialog owns it and
// calls it on the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Framework.h"

class TaskbarProgress {
public:
    TaskbarProgress();
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    void Show(HWND window, uint64_t done, uint64_t total);
    // The run ended with something not updated: the button stays red until Clear.
    void Fail(HWND window);
    void Clear(HWND window);

private:
    struct Button; // the system's part
    std::unique_ptr<Button> m_button;
};
