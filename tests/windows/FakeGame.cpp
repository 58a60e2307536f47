// Stands in for the game in the Play test: records the command line it was started
// with in the folder it was started in, then ends.
#include <cstdio>

#include <windows.h>

int main()
{
    FILE* out = std::fopen("game-started.txt", "w");
    if (out == nullptr)
        return 1;
    std::fputs(GetCommandLineA(), out);
    std::fclose(out);
    return 0;
}
