// The systems whose window has no taskbar progress: nothing to show.
#include "TaskbarProgress.h"

struct TaskbarProgress::Button {};

TaskbarProgress::TaskbarProgress() = default;
TaskbarProgress::~TaskbarProgress() = default;
void TaskbarProgress::Show(HWND, uint64_t, uint64_t) {}
void TaskbarProgress::Fail(HWND) {}
void TaskbarProgress::Clear(HWND) {}
