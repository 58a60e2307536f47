// The write functor of one download attempt: appends the body to its ReplacementFile
// (or, with none, keeps nothing, for a check) while its FileDigest takes in everything
// the file holds. Stops the transfer (answers 0) when the disk refuses a write or when
// more bytes arrive than the manifest's size allows. Called from inside the transfer,
// on the thread that runs it.
//
// The first MiB is written and digested in place. Past it, the transfer's thread only
// copies each piece into a BesideWorker's ring, once: one helper thread writes it and
// takes its CRC-32, another (for a SHA-256) hashes it, so the hash, the slowest of the
// three, sets the pace and the rest hides behind it. A refused write then stops the
// transfer at a later piece, or fails the file when it is committed. The helpers are
// joined by Finish and by the destructor; the file must outlive the sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "BesideWorker.h"
#include "FileDigest.h"
#include "ReplacementFile.h"
#include "TransferFunctors.h"

class DownloadSink : public WriteFunctor {
public:
    // sha256: None, or a SHA-256 to take (beside the transfer where it is worth a thread).
    DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, FileDigest::Sha256Mode sha256);
    // Takes the bytes a continued file holds already into the digest.
    bool CountLeftover();
    size_t operator()(char* data, size_t length) override;
    SinkStop Stopped() const override { return m_stop; }

    // Waits until every byte taken is written and digested: before the file or the
    // digest is looked at once the transfer ended.
    void Finish();
    // Of every byte taken; finishes first.
    const FileDigest& Digest();

private:
    // Hands bytes to the file (past the leftover) and the digest, in place or beside.
    void Take(const unsigned char* data, size_t length);
    void StartHelpers();
    // The writer's part: the file's bytes past the leftover, and the length and CRC-32.
    void WriteAndCount(const unsigned char* data, size_t length);

    ReplacementFile* m_file;
    std::optional<uint64_t> m_limit;
    bool m_sha256;
    FileDigest m_digest; // its parts fed by the helpers while they run
    SinkStop m_stop = SinkStop::None;
    uint64_t m_taken = 0;    // by the transfer's thread: the leftover and the body so far
    uint64_t m_leftover = 0; // the first bytes taken, which the file holds already
    uint64_t m_seen = 0;     // by the writer: the bytes it has handled
    std::atomic<bool> m_writeRefused{false};
    bool m_inPlace = false; // the helpers could not start
    // Last: it goes, its threads joined, before what they feed.
    std::unique_ptr<BesideWorker> m_beside;
};
