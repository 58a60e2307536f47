// Stands in for the game in the Play tests: records the folder it was started in and
// each argument it got, as the Linux tests' stand-in does, in launched.txt there.
#include <cstdio>
#include <string>

#include <windows.h>

int main(int argc, char** argv)
{
    char here[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, here);
    std::string record = std::string(here) + "\n";
    for (int i = 1; i < argc; ++i)
        record += "[" + std::string(argv[i]) + "]\n";
    FILE* out = std::fopen("launched.txt", "wb");
    if (out == nullptr)
        return 1;
    std::fputs(record.c_str(), out);
    std::fclose(out);
    return 0;
}
