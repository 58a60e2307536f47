// Runs the engine's file pass for one file: bench_download MIRROR_BASE NAME
// in the working directory, printing how many files were fetched.
#include <cstdio>

#include "Updater.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_download MIRROR_BASE NAME\n");
        return 2;
    }
    Updater updater;
    updater.m_fileList.mirrors.push_back(argv[1]);
    updater.m_fileList.files.push_back({argv[2], "", 0});
    updater.UpdateFiles(nullptr, nullptr);
    std::printf("fetched=%d\n", updater.FilesFetched());
    return updater.FilesFetched() == 1 ? 0 : 1;
}
