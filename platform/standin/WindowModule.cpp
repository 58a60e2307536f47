#include "WindowModule.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "Backend.h"

// The SHA-256 of the module built with this program, in hex (made by the build).
extern const char kWindowModuleSha256[];

namespace {

// Where the package installs the module, from the program's own folder.
constexpr const char* kPackagedModuleFolder = QUORV_WINDOW_MODULE_PACKAGED_FOLDER;
// Far more than the module takes; a bigger file is not it, and is not read to its end.
constexpr size_t kMostModuleBytes = 64 << 20;
constexpr size_t kReadPiece = 64 << 10;

class ScopedFd {
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string ProgramFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return std::string();
    const std::string program(path.data(), static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies what source holds into copy, a memory file that nobody else can change, and
// gives the SHA-256 of exactly the bytes copied: what is loaded is what was checked,
// however the file on disk changes meanwhile. False with reason on a failed read or write.
bool CopyAndHash(int source, int copy, std::string& digestHex, std::string& reason)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        reason = "cannot compute SHA-256";
        return false;
    }
    std::vector<unsigned char> piece(kReadPiece);
    size_t total = 0;
    for (;;) {
        const ssize_t got = read(source, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
        if (total > kMostModuleBytes) {
            reason = "it is larger than any window module";
            return false;
        }
        if (EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(got)) != 1
            || !WriteAll(copy, piece.data(), static_cast<size_t>(got))) {
            reason = std::strerror(errno);
            return false;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        reason = "cannot compute SHA-256";
        return false;
    }
    static const char hex[] = "0123456789abcdef";
    digestHex.clear();
    for (unsigned int i = 0; i < length; ++i) {
        digestHex += hex[digest[i] >> 4];
        digestHex += hex[digest[i] & 0xf];
    }
    // Sealed, so that not even this process can change it before it is loaded.
    if (fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// Opens the first module there is in the program's folders; -1, with reason saying
// why, when there is none or it cannot be read. path names it for messages.
int OpenModule(const std::string& folder, std::string& path, std::string& reason)
{
    // Only the program's own folders: never a path from the environment or the
    // working folder, which another user could put a module into.
    for (const std::string& candidate :
         {folder + kWindowModuleFileName, folder + kPackagedModuleFolder + kWindowModuleFileName}) {
        // Non-blocking: a FIFO in its place cannot hold the start up.
        const int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != ENOENT) {
            reason = "cannot read its window module " + candidate + ": " + std::strerror(errno);
            return -1;
        }
    }
    reason = "cannot find its window module " + std::string(kWindowModuleFileName) + " in " + folder + " or " +
             folder + kPackagedModuleFolder;
    return -1;
}

} // namespace

bool LoadWindowBackend(std::unique_ptr<Backend>& backend, std::string& reason)
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        reason = "cannot find the program's own folder to load its window module";
        return false;
    }
    std::string path;
    const ScopedFd source(OpenModule(folder, path, reason));
    if (source.Get() < 0)
        return false;
    const ScopedFd copy(memfd_create(kWindowModuleFileName, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (copy.Get() < 0) {
        reason = "cannot load its window module: " + std::string(std::strerror(errno));
        return false;
    }
    std::string digest, failure;
    if (!CopyAndHash(source.Get(), copy.Get(), digest, failure)) {
        reason = "cannot read its window module " + path + ": " + failure;
        return false;
    }
    if (digest != kWindowModuleSha256) {
        reason = "its window module " + path + " is not the one built with this program (its SHA-256 differs), so it is "
                 "not loaded";
        return false;
    }
    // The module stays loaded to the end: its code runs until the process exits.
    void* module = dlopen(("/proc/self/fd/" + std::to_string(copy.Get())).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        reason = "cannot load its window module " + path + ": " + (error != nullptr ? error : "");
        return false;
    }
    const auto openDisplay = reinterpret_cast<WindowModuleOpenDisplayFn>(dlsym(module, kWindowModuleOpenDisplaySymbol));
    const auto make = reinterpret_cast<WindowModuleMakeBackendFn>(dlsym(module, kWindowModuleMakeBackendSymbol));
    if (openDisplay == nullptr || make == nullptr) {
        reason = "its window module " + path + " lacks its entry points";
        return false;
    }
    if (!openDisplay()) {
        reason = "cannot open a display (is DISPLAY set?)";
        return false;
    }
    backend.reset(make());
    return true;
}
