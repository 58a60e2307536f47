// The application object: runs the main dialog modally; the process ends with it.
#pragma once

#include "Framework.h"

class CWinUpdaterApp : public CWinApp {
public:
    CWinUpdaterApp();
    ~CWinUpdaterApp() override;
    BOOL InitInstance() override;
    // The window mode's: the dialog asks for the game folder where it was started
    // without the game. (The console updates the folder it runs in, as scripts expect.)
    void AskForGameFolder() { m_askForGameFolder = true; }

private:
    bool m_askForGameFolder = false;
};

extern CWinUpdaterApp theApp;
