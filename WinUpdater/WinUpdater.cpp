#include "WinUpdater.h"

#ifndef _WIN32
#include "AppResources.h"
#endif
#include "WinUpdaterDlg.h"

namespace {

constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";

} // namespace

BEGIN_MESSAGE_MAP(CWinUpdaterApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinUpdaterApp theApp;

CWinUpdaterApp::CWinUpdaterApp()
{
#ifndef _WIN32
    // Before anything looks up a dialog, icon or version string; on Windows they are
    // the executable's own.
    UseResources(AppResources());
#endif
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
