// The path rule's rows for what the program loads as code on Windows (LocalPathTest.cpp
// runs them); the build takes this system's file.
#include "ProgramCodeRows.h"

const std::vector<ProgramCodeRow>& ProgramCodeRows()
{
    // The system's libraries it imports that are no KnownDLL, as the system spells them.
    static const std::vector<ProgramCodeRow> rows = {
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "version.DLL", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", ".\\", "Version.dll. ", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll::$DATA", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "x\\..\\", "IPHLPAPI.DLL", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "bcrypt.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "crypt32.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "secur32.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "", "comctl32.dll", PathRefusal::ProgramCode},
        {"c:/INST/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::ProgramCode},
        {"C:/inst/bin/QuorvUpdater.exe", "BIN\\", "version.dll", PathRefusal::ProgramCode},
        {"C:/inst/QuorvUpdater.exe", "maps\\", "VERSION.dll", PathRefusal::None},
        {"C:/inst/QuorvUpdater.exe", "", "VERSION.dll.bak", PathRefusal::None},
        {"C:/inst/QuorvUpdater.exe", "", "quorv-window.so", PathRefusal::None},
        {"C:/game/QuorvUpdater.exe", "", "VERSION.dll", PathRefusal::None},
        {"", "", "VERSION.dll", PathRefusal::None},
    };
    return rows;
}

const char* ProgramCodeInstallDir()
{
    return "C:/inst";
}
