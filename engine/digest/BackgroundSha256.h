// SHA-256 of a stream, computed beside the feeding thread: the first MiB is hashed in
// place, then the bytes go to a BesideWorker that hashes them on its thread, so a
// large file costs its reader a copy, not the hash (a delta's file read back; a
// download's body takes DownloadSink's helpers). Fed and read by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "BesideWorker.h"
#include "Sha256.h"

class BackgroundSha256 {
public:
    BackgroundSha256() = default;
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void Update(const void* data, size_t length);
    // Waits until every byte fed is hashed; the stream may go on after it.
    std::string Hex();

private:
    Sha256 m_sha256; // the caller's alone until the worker starts, then the worker's
    uint64_t m_fed = 0;
    bool m_inPlace = false; // the worker could not start
    // Last: it goes, its thread joined, before the hash it feeds.
    std::unique_ptr<BesideWorker> m_beside;
};
