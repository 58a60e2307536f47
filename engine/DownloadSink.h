// The write functor of one download attempt: appends the body to its ReplacementFile
// (or, with none, keeps nothing, for a check) while it computes the CRC-32 (and,
// when asked, the SHA-256) of everything the file holds and counts the bytes. Stops the transfer (answers 0) when
// the disk refuses a write or when more bytes arrive than the manifest's size allows.
// Called from inside the transfer, on the thread that runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ReplacementFile.h"
#include "BackgroundSha256.h"
#include "TransferFunctors.h"

class DownloadSink : public WriteFunctor {
public:
    enum class Stop { None, WriteFailed, TooLarge };

    DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, bool withSha256 = false);
    // Takes the bytes a continued file holds already into the count and the CRC.
    bool CountLeftover();
    size_t operator()(char* data, size_t length) override;

    Stop Stopped() const { return m_stop; }
    uint64_t Bytes() const { return m_bytes; }
    uint32_t Crc() const; // of every byte counted so far
    std::string Sha256Hex() const; // the same, when made withSha256; empty otherwise

private:
    ReplacementFile* m_file;
    std::optional<uint64_t> m_limit;
    uint32_t m_crc;
    std::unique_ptr<BackgroundSha256> m_sha256; // only where the manifest gives one to match
    uint64_t m_bytes = 0;
    Stop m_stop = Stop::None;
};
