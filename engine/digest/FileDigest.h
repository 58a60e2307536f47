// The digests of a file's bytes, in the one pass that reads or receives them: its
// length, CRC-32 and, when asked, SHA-256. The download sink, the local check and the
// publisher's tool all feed one, so a further digest is added here alone. Fed and
// read by one thread, or its two parts each by one (UpdateCrc, UpdateSha256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class BackgroundSha256;
class Sha256;

class FileDigest {
public:
    enum class Sha256Mode {
        None,
        InPlace, // hashed by the feeding thread, for reads from disk
        Beside,  // hashed by a helper thread, so a transfer is not held up by the hash
    };

    explicit FileDigest(Sha256Mode mode = Sha256Mode::None);
    ~FileDigest();
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;

    void Update(const void* data, size_t length);
    // The parts of Update, for a pass that takes them on two threads (DownloadSink's):
    // the length and CRC-32, and the SHA-256, each fed by one thread at a time and read
    // once both are done. Only an InPlace digest takes its SHA-256 in parts.
    void UpdateCrc(const void* data, size_t length);
    void UpdateSha256(const void* data, size_t length);

    uint64_t Bytes() const { return m_bytes; }
    uint32_t Crc() const; // of every byte fed so far
    bool HasSha256() const;
    // 64 lowercase hex digits of every byte fed so far; empty when made without one.
    std::string Sha256Hex() const;

private:
    uint32_t m_crc;
    uint64_t m_bytes = 0;
    std::unique_ptr<Sha256> m_inPlace;
    std::unique_ptr<BackgroundSha256> m_beside;
};
