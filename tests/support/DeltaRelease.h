// What the delta tests share: file bytes that look like compressed data, a file's block
// map and SHA-256, a file changed in place, a status line against a pattern, and what
// nginx's log says it sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BlockMap.h"
#include "Sha256.h"

// Bytes that differ from offset to offset and from seed to seed, as compressed data does.
inline std::string Noise(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

inline std::string Sha256Of(const std::string& bytes)
{
    Sha256 sha256;
    sha256.Update(bytes.data(), bytes.size());
    return sha256.Hex();
}

inline std::string MapOf(const std::string& bytes)
{
    BlockMapBuilder builder(bytes.size());
    builder.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return builder.Finish();
}

inline std::string Spliced(const std::string& old, size_t at, size_t cut, const std::string& in)
{
    return old.substr(0, at) + in + old.substr(at + cut);
}

// A map of its header alone, claiming fileSize bytes in blocks of blockSize: the size
// claims an attacker can write without sending a map of that length.
inline std::string HeaderOnlyMap(uint64_t fileSize, uint32_t blockSize)
{
    std::string map = "QUORVMAP";
    map += '\x01';
    map += '\x08';
    map.append(2, '\0');
    for (int i = 0; i < 4; ++i)
        map += static_cast<char>((blockSize >> (8 * i)) & 0xFF);
    for (int i = 0; i < 8; ++i)
        map += static_cast<char>((fileSize >> (8 * i)) & 0xFF);
    return map;
}

// line is pattern, each "*" in it standing for any text.
inline bool Like(const std::string& line, const std::string& pattern)
{
    size_t at = 0, from = 0;
    for (bool first = true;; first = false) {
        const size_t star = pattern.find('*', from);
        const std::string part = pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
        const size_t found = line.find(part, at);
        if (found == std::string::npos || (first && found != 0))
            return false;
        at = found + part.size();
        if (star == std::string::npos)
            return at == line.size() || part.empty();
        from = star + 1;
    }
}

inline bool AnyLike(const std::vector<std::string>& lines, const std::string& pattern)
{
    for (const std::string& line : lines) {
        if (Like(line, pattern))
            return true;
    }
    return false;
}

// Body bytes nginx sent for requests whose path starts with prefix and ends with name,
// and how many of them asked for a range (nginx_mirror.py's log).
struct Served {
    uint64_t fileBytes = 0;
    int rangeRequests = 0;
    int requests = 0;
};

// nginx logs a request the client stopped only once it notices, which may be after the
// run has ended: waits until the log has not grown for a while (at most a few seconds).
inline void WaitForLogToSettle(const std::string& path)
{
    constexpr auto kQuiet = std::chrono::milliseconds(150);
    constexpr int kMostLooks = 20;
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    for (int look = 0; look < kMostLooks; ++look) {
        std::this_thread::sleep_for(kQuiet);
        const uintmax_t now = std::filesystem::file_size(path, error);
        if (now == size)
            return;
        size = now;
    }
}

inline Served ReadNginxLog(const std::string& path, const std::string& name, const std::string& prefix = "/")
{
    Served served;
    std::ifstream in(path);
    for (std::string uri, status, range, bytes; in >> uri >> status >> range >> bytes;) {
        if (uri.size() < name.size() || uri.compare(uri.size() - name.size(), name.size(), name) != 0
            || uri.compare(0, prefix.size(), prefix) != 0)
            continue;
        served.fileBytes += std::stoull(bytes);
        served.rangeRequests += range != "-" ? 1 : 0;
        ++served.requests;
    }
    return served;
}
