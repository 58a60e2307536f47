// The form's folder chooser on Windows: the shell's folder dialog (IFileOpenDialog
// with FOS_PICKFOLDERS), or where the system has none, the older SHBrowseForFolderW.
// Runs on the user-interface thread, in the dialog's own modal loop.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "DialogInit.h"
#include "WideText.h"

namespace {

// The thread's COM apartment for the time of one chooser.
class ComApartment {
public:
    ComApartment() : m_started(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (m_started) // S_FALSE too: each success is matched by one CoUninitialize
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_started;
};

// A path of the system's in UTF-8 with "/" between folders, as every path the program
// builds.
std::string ProgramPath(const wchar_t* path)
{
    std::string text = Utf8Text(path);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// The path a shell item stands for; empty when it is no folder of the file system.
std::string PathOf(IShellItem& item)
{
    PWSTR path = nullptr;
    if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return "";
    std::string text = ProgramPath(path);
    CoTaskMemFree(path);
    return text;
}

// The shell's dialog; false in shown when it could not be made.
bool ChooseWithFileDialog(HWND owner, const std::wstring& title, const std::wstring& start, std::string& folder,
                          bool& shown)
{
    shown = false;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return false;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(title.c_str());
    IShellItem* startItem = nullptr;
    if (!start.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&startItem)))) {
        dialog->SetFolder(startItem);
        startItem->Release();
    }
    shown = true;
    bool chosen = false;
    IShellItem* result = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
        folder = PathOf(*result);
        chosen = !folder.empty();
        result->Release();
    }
    dialog->Release();
    return chosen;
}

int CALLBACK OpenAtStart(HWND window, UINT message, LPARAM, LPARAM start)
{
    if (message == BFFM_INITIALIZED && start != 0)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

bool ChooseWithBrowseDialog(HWND owner, const std::wstring& title, const std::wstring& start, std::string& folder)
{
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = OpenAtStart;
    browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr)
        return false;
    wchar_t path[MAX_PATH] = {};
    const bool got = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    if (!got)
        return false;
    folder = ProgramPath(path);
    return !folder.empty();
}

} // namespace

bool ShowFolderChooser(HWND owner, const std::string& title, const std::string& startFolder, std::string& folder)
{
    const ComApartment apartment;
    const std::wstring wideTitle = WideText(title);
    std::wstring start = WideText(startFolder);
    for (wchar_t& c : start) { // the shell parses only the system's separator
        if (c == L'/')
            c = L'\\';
    }
    bool shown = false;
    const bool chosen = ChooseWithFileDialog(owner, wideTitle, start, folder, shown);
    if (shown)
        return chosen;
    return ChooseWithBrowseDialog(owner, wideTitle, start, folder);
}
