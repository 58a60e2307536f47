// What tells one file from another whatever its name or the link it is reached by:
// the device and inode on Linux, the volume serial and file index on Windows.
#pragma once

#include <cstdint>
#include <tuple>

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
    bool operator<(const FileIdentity& other) const
    {
        return std::tie(volume, index) < std::tie(other.volume, other.index);
    }
};
