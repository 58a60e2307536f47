// The stand-in game of the Play tests: it records the folder it was started in and its
// arguments in launched.txt there.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "TempDir.h"

inline void WriteGame(const TempDir& dir, const std::string& relative)
{
#ifdef _WIN32
    std::filesystem::copy_file(QUORV_FAKE_GAME, std::filesystem::u8path(dir / relative));
#else
    dir.Write(relative, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$(pwd)/launched.txt\"\n");
    chmod((dir / relative).c_str(), 0755);
#endif
}

// The game starts detached: its record appears when it has run, on a loaded machine
// seconds later.
inline std::string WaitForGameRecord(const TempDir& dir, const std::string& relative)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dir.Read(relative).find("quorv]") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dir.Read(relative);
}
