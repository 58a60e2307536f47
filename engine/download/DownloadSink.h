// The write functor of one download attempt: appends the body to its ReplacementFile
// (or, with none, keeps nothing, for a check) while its FileDigest takes in everything
// the file holds. Stops the transfer (answers 0) when the disk refuses a write or when
// more bytes arrive than the manifest's size allows. Called from inside the transfer,
// on the thread that runs it.
#pragma once

#include <cstdint>
#include <optional>

#include "FileDigest.h"
#include "ReplacementFile.h"
#include "TransferFunctors.h"

class DownloadSink : public WriteFunctor {
public:
    DownloadSink(ReplacementFile* file, std::optional<uint64_t> limit, FileDigest::Sha256Mode sha256);
    // Takes the bytes a continued file holds already into the digest.
    bool CountLeftover();
    size_t operator()(char* data, size_t length) override;
    SinkStop Stopped() const override { return m_stop; }

    const FileDigest& Digest() const { return m_digest; }

private:
    ReplacementFile* m_file;
    std::optional<uint64_t> m_limit;
    FileDigest m_digest;
    SinkStop m_stop = SinkStop::None;
};
