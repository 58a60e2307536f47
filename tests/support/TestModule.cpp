// A module with one function: what a test loads from an installation folder, as the
// program loads its window module, so that the folder holds a file the process runs.
extern "C" int QuorvTestModule()
{
    return 1;
}
