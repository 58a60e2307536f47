// The taskbar button's progress through the shell's ITaskbarList3. The shell object is
// made on first use, on the user-interface thread; where there is none (an old system,
// no shell), every call does nothing.
#include "TaskbarProgress.h"

#include <objbase.h>
#include <shobjidl.h>

namespace {

// The button's red state needs a bar to colour: a full one.
constexpr ULONGLONG kFull = 1;

} // namespace

struct TaskbarProgress::Button {
    ~Button()
    {
        if (list != nullptr)
            list->Release();
        if (comStarted)
            CoUninitialize();
    }

    // Null when the shell has no taskbar list.
    ITaskbarList3* List()
    {
        if (tried)
            return list;
        tried = true;
        const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comStarted = SUCCEEDED(started); // S_FALSE too: each success is matched by one CoUninitialize
        void* made = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made))) {
            list = static_cast<ITaskbarList3*>(made);
            if (FAILED(list->HrInit())) {
                list->Release();
                list = nullptr;
            }
        }
        return list;
    }

    bool tried = false;
    bool comStarted = false;
    ITaskbarList3* list = nullptr;
};

TaskbarProgress::TaskbarProgress() : m_button(std::make_unique<Button>()) {}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::Show(HWND window, uint64_t done, uint64_t total)
{
    if (ITaskbarList3* list = m_button->List()) {
        list->SetProgressState(window, TBPF_NORMAL);
        list->SetProgressValue(window, done, total);
    }
}

void TaskbarProgress::Fail(HWND window)
{
    if (ITaskbarList3* list = m_button->List()) {
        list->SetProgressValue(window, kFull, kFull);
        list->SetProgressState(window, TBPF_ERROR);
    }
}

void TaskbarProgress::Clear(HWND window)
{
    if (ITaskbarList3* list = m_button->List())
        list->SetProgressState(window, TBPF_NOPROGRESS);
}
