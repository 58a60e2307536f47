/*
 * Opens an entry under an install folder one folder at a time without following links or
 * junctions, classifies it, and can then read or delete exactly the object it opened. The
 * constructor keeps every folder handle along the way, and the entry's own handle, in Handles for
 * the object's whole life. It also takes the entry's kind, volume-and-index identity and size from
 * that open handle. Read and Remove act only on that handle, so both see the object the
 * constructor classified.
 */
#include "NoFollowEntry.h"

#include <vector>

#include <windows.h>

#include "WideText.h"

// Each folder on the way stays open without FILE_SHARE_DELETE, so none of them can be
// renamed or replaced by a link while the entry below is looked at and removed.
struct NoFollowEntry::Handles {
    std::vector<HANDLE> folders;
    HANDLE entry = INVALID_HANDLE_VALUE;
    // Closes the entry before the folders, and the folders deepest first, the reverse of the order
    // they were opened in.
    ~Handles()
    {
        if (entry != INVALID_HANDLE_VALUE)
            CloseHandle(entry);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            CloseHandle(*folder);
    }
};

namespace {

constexpr size_t kReadBytes = 256 * 1024;

constexpr DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Opens a folder below the root for attributes only and without following it, so a link or
// junction is opened as itself and is then caught by its attribute.
HANDLE OpenFolder(const std::string& path)
{
    return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, kNoFollow, nullptr);
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

} // namespace

NoFollowEntry::NoFollowEntry(const std::string& installDir, const std::string& relative)
    : m_handles(std::make_unique<Handles>())
{
    Handles& at = *m_handles;
    // The install folder itself is opened with backup semantics only, so it is followed if it is a
    // link; only the parts below it are opened as themselves.
    const HANDLE root = CreateFileW(WidePath(installDir).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root == INVALID_HANDLE_VALUE) {
        m_kind = Kind::Other;
        return;
    }
    at.folders.push_back(root);
    std::string path = installDir;
    size_t start = 0;
    // Walks relative one segment per slash: "a/b/c.txt" opens a, then a/b, and leaves c.txt for
    // the entry. Empty segments from doubled or leading slashes are skipped.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string folder = relative.substr(start, slash - start);
        start = slash + 1;
        if (folder.empty())
            continue;
        path += "/" + folder;
        const HANDLE next = OpenFolder(path);
        BY_HANDLE_FILE_INFORMATION info{};
        if (next == INVALID_HANDLE_VALUE) {
            m_kind = IsMissing(GetLastError()) ? Kind::Missing : Kind::Other;
            return;
        }
        // Pushed before it is checked, so a folder that is refused just below is still closed by
        // Handles.
        at.folders.push_back(next);
        if (!GetFileInformationByHandle(next, &info)) {
            m_kind = Kind::Other;
            return;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            m_kind = Kind::ThroughLink;
            return;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            m_kind = Kind::Missing;
            return;
        }
    }
    path += "/" + relative.substr(start);
    // Read and delete access both where the file allows them; read alone for a
    // read-only one, which then stays.
    at.entry = CreateFileW(WidePath(path).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           kNoFollow, nullptr);
    // Without DELETE, Remove's disposition call fails on this handle and reports the system's
    // reason.
    if (at.entry == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        at.entry = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               kNoFollow, nullptr);
    if (at.entry == INVALID_HANDLE_VALUE) {
        m_kind = IsMissing(GetLastError()) ? Kind::Missing : Kind::Other;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(at.entry, &info)) {
        m_kind = Kind::Other;
        return;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        m_kind = Kind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        m_kind = Kind::Folder;
    else
        m_kind = GetFileType(at.entry) == FILE_TYPE_DISK ? Kind::File : Kind::Other;
    // Volume serial and 64-bit file index together tell this file apart from any other, whatever
    // name reaches it.
    m_identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    m_size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

NoFollowEntry::~NoFollowEntry() = default;

bool NoFollowEntry::Read(const FileConsumer& consume, bool& changed)
{
    if (m_kind != Kind::File)
        return false;
    const HANDLE file = m_handles->entry;
    LARGE_INTEGER zero{};
    // Starts from the beginning each time, so a second Read sees the whole file again.
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return false;
    std::vector<unsigned char> buffer(kReadBytes);
    uint64_t total = 0;
    DWORD got = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        consume(buffer.data(), got);
        total += got;
    }
    LARGE_INTEGER after{};
    // Changed when the bytes read, or the size now, differ from the size taken at open; a read
    // that fails partway reads short and so counts as changed.
    changed = total != m_size || !GetFileSizeEx(file, &after) || static_cast<uint64_t>(after.QuadPart) != m_size;
    return true;
}

bool NoFollowEntry::Remove(std::string& error)
{
    if (m_kind != Kind::File && m_kind != Kind::Folder) {
        error = SystemErrorText(ERROR_INVALID_FUNCTION);
        return false;
    }
    // The handle is the file that was read; it goes when the handle closes, now.
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    // Marks the open handle itself for deletion, so no other object that took the name meanwhile
    // is removed; a folder can be marked only while it is empty.
    if (!SetFileInformationByHandle(m_handles->entry, FileDispositionInfo, &dispose, sizeof dispose)) {
        error = SystemErrorText(GetLastError());
        return false;
    }
    CloseHandle(m_handles->entry);
    m_handles->entry = INVALID_HANDLE_VALUE;
    // Missing from here on, so a second Remove or a Read refuses.
    m_kind = Kind::Missing;
    return true;
}
