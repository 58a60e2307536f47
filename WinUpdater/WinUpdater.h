// The application object: runs the main dialog modally; the process ends with it.
#pragma once

#include "Framework.h"

class CWinUpdaterApp : public CWinApp {
public:
    CWinUpdaterApp();
    ~CWinUpdaterApp() override;
    BOOL InitInstance() override;
};

extern CWinUpdaterApp theApp;
