// The path rule's rows for what the program loads as code on Linux (LocalPathTest.cpp
// runs them); the build takes this system's file.
#include "ProgramCodeRows.h"

const std::vector<ProgramCodeRow>& ProgramCodeRows()
{
    // The window module, beside the program or where the package puts it.
    static const std::vector<ProgramCodeRow> rows = {
        {"/inst/QuorvUpdater", "", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/QuorvUpdater", "./", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/QuorvUpdater", "d/..\\", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "bin/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/bin/QuorvUpdater", "lib\\quorv-updater\\", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/quorv/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::ProgramCode},
        {"/inst/quorv/QuorvUpdater", "quorv/lib/quorv-updater/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "lib/quorv-updater/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "", "QUORV-WINDOW.SO", PathRefusal::None},
        {"/inst/QuorvUpdater", "maps/", "quorv-window.so", PathRefusal::None},
        {"/inst/QuorvUpdater", "", "VERSION.dll", PathRefusal::None},
        {"/usr/bin/QuorvUpdater", "", "quorv-window.so", PathRefusal::None},
        {"", "", "quorv-window.so", PathRefusal::None},
    };
    return rows;
}

const char* ProgramCodeInstallDir()
{
    return "/inst";
}
