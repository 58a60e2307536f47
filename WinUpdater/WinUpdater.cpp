#include "WinUpdater.h"

#include "ProgramResources.h"
#include "WinUpdaterDlg.h"

namespace {

constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";

} // namespace

CWinUpdaterApp theApp;

CWinUpdaterApp::CWinUpdaterApp()
{
    // Before anything looks up a dialog, icon or version string.
    UseProgramResources();
}

CWinUpdaterApp::~CWinUpdaterApp() = default;

BOOL CWinUpdaterApp::InitInstance()
{
    CWinApp::InitInstance();
    // Recorded for the framework; nothing is read or written under it.
    SetRegistryKey(kRegistryKey);
    CWinUpdaterDlg dlg;
    dlg.SetGameFolderQuestion(m_askForGameFolder);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
