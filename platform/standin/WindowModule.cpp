#include "WindowModule.h"

#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "Backend.h"

namespace {

// Where the package installs the module, from the program's own folder.
constexpr const char* kPackagedModuleFolder = "../lib/quorv-updater/";

std::string ProgramFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return std::string();
    const std::string program(path.data(), static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

} // namespace

bool LoadWindowBackend(std::unique_ptr<Backend>& backend, std::string& reason)
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        reason = "cannot find the program's own folder to load its window module";
        return false;
    }
    // Only the program's own folders: never a path from the environment or the
    // working folder, which another user could put a module into.
    void* module = nullptr;
    std::string tried;
    for (const std::string& candidate : {folder + kWindowModuleFileName,
                                         folder + kPackagedModuleFolder + kWindowModuleFileName}) {
        if (access(candidate.c_str(), F_OK) != 0)
            continue;
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr)
            break;
        const char* error = dlerror();
        tried = error != nullptr ? error : candidate;
    }
    if (module == nullptr) {
        reason = tried.empty() ? "cannot find its window module " + std::string(kWindowModuleFileName) + " in " +
                                     folder + " or " + folder + kPackagedModuleFolder
                               : "cannot load its window module: " + tried;
        return false;
    }
    // The module stays loaded to the end: its code runs until the process exits.
    const auto tag = reinterpret_cast<WindowModuleTagFn>(dlsym(module, kWindowModuleTagSymbol));
    const auto openDisplay = reinterpret_cast<WindowModuleOpenDisplayFn>(dlsym(module, kWindowModuleOpenDisplaySymbol));
    const auto make = reinterpret_cast<WindowModuleMakeBackendFn>(dlsym(module, kWindowModuleMakeBackendSymbol));
    if (tag == nullptr || openDisplay == nullptr || make == nullptr || std::strcmp(tag(), QUORV_WINDOW_MODULE_TAG) != 0) {
        reason = "its window module " + std::string(kWindowModuleFileName) + " is not of this build (" +
                 (tag != nullptr ? std::string(tag()) : std::string("no tag")) + ", wanted " +
                 QUORV_WINDOW_MODULE_TAG + ")";
        return false;
    }
    if (!openDisplay()) {
        reason = "cannot open a display (is DISPLAY set?)";
        return false;
    }
    backend.reset(make());
    return true;
}
