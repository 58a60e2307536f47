// Times the local file check over a manifest, and the CRC-32 back ends over memory.
//   bench_check check MANIFEST DIR   -> seconds for Parse + RemoveUpToDateFiles, files left
//   bench_check crc                  -> GB/s of ISA-L, zlib and the byte-wise table
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <zlib.h>

#include "Crc32.h"
#include "FileList.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Check(const char* manifestPath, const char* dir)
{
    std::ifstream in(manifestPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto start = std::chrono::steady_clock::now();
    FileList list;
    std::streambuf* saved = std::cout.rdbuf(nullptr); // keep the summary lines out of the figures
    const bool ok = list.Parse(text.str().c_str());
    std::cout.rdbuf(saved);
    const double parsed = Seconds(start);
    list.RemoveUpToDateFiles(dir);
    const double total = Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("parse_ok=%d parse_s=%.4f total_s=%.4f left=%zu peak_rss_kib=%ld\n", ok, parsed, total,
                list.files.size(), usage.ru_maxrss);
    return ok ? 0 : 1;
}

template <typename Fn> double Rate(const std::vector<unsigned char>& data, int rounds, Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    uint32_t sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink ^= fn(data);
    const double s = Seconds(start);
    if (sink == 0x12345678u)
        std::puts("");
    return data.size() * double(rounds) / s / 1e9;
}

int CrcSpeed()
{
    // 64 KiB, the size the check feeds per call, hot in cache as after a read.
    std::vector<unsigned char> data(64 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    const int rounds = 20000;
    const double isal = Rate(data, rounds, [](const auto& d) {
        uint32_t crc;
        Crc32Init(crc);
        Crc32Update(crc, d.data(), d.size());
        return crc;
    });
    const double zlib = Rate(data, rounds, [](const auto& d) {
        return static_cast<uint32_t>(crc32(0, d.data(), static_cast<uInt>(d.size())));
    });
    const double table = Rate(data, rounds / 10, [](const auto& d) {
        uint32_t crc;
        Crc32Init(crc);
        Crc32UpdateTable(crc, d.data(), d.size());
        return crc;
    });
    std::printf("crc GB/s: isal=%.2f zlib=%.2f table=%.2f  isal/zlib=%.2f isal/table=%.1f\n", isal, zlib, table,
                isal / zlib, isal / table);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 4)
        return Check(argv[2], argv[3]);
    if (mode == "crc")
        return CrcSpeed();
    std::fprintf(stderr, "usage: bench_check check MANIFEST DIR | bench_check crc\n");
    return 2;
}
