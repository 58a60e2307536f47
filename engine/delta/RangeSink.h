// The write functor of one range of a delta update: puts the bytes of [start, end)
// of the new file at their place in its ReplacementFile. Stops the transfer at its
// first bytes when the server answers with anything but that part: a 200 with the
// whole file (as a server that ignores ranges sends), or a 206 whose Content-Range is
// not the range asked of a file of fileSize bytes; and at once when it sends more than
// the part. Called from inside the transfer, on the thread that runs it.
#pragma once

#include <cstdint>
#include <string>

#include "ReplacementFile.h"
#include "Transfer.h"
#include "TransferFunctors.h"

class RangeSink : public WriteFunctor {
public:
    RangeSink(ReplacementFile& file, TransferHandle& handle, uint64_t start, uint64_t end, uint64_t fileSize);
    size_t operator()(char* data, size_t length) override;
    SinkStop Stopped() const override { return m_stop; }

    uint64_t Start() const { return m_start; }
    uint64_t End() const { return m_end; }
    uint64_t At() const { return m_at; } // the end of the bytes in place
    bool Whole() const { return m_at == m_end; }

private:
    ReplacementFile& m_file;
    TransferHandle& m_handle;
    uint64_t m_start, m_end, m_at, m_fileSize;
    SinkStop m_stop = SinkStop::None;
};

// True when a Content-Range value ("bytes 0-99/1000", the total may be "*") names
// exactly [start, end) of a file of fileSize bytes.
bool ContentRangeIs(const std::string& value, uint64_t start, uint64_t end, uint64_t fileSize);
