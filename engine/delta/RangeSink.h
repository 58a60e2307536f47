// The write functor of one range of a delta update: puts the bytes of [start, end)
// of the new file at their place in its ReplacementFile. Stops the transfer at its
// first bytes when the server answers with anything but that part: a 200 with the
// whole file (as a server that ignores ranges sends), or a 206 whose Content-Range is
// not the range asked of a file of fileSize bytes; and at once when it sends more than
// the part; unless told to take a whole body, which it then writes as the whole file.
// Given the file's block map (a range of whole blocks), it holds each block
// until it is whole and writes only those that have the map's sums: a block that fails
// stops the transfer, so nothing but the new file's bytes reaches it. Called from
// inside the transfer, on the thread that runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BlockMap.h"
#include "ReplacementFile.h"
#include "Transfer.h"
#include "TransferFunctors.h"

class RangeSink : public WriteFunctor {
public:
    // map, when given, is borrowed and must outlive the sink.
    RangeSink(ReplacementFile& file, TransferHandle& handle, uint64_t start, uint64_t end, uint64_t fileSize,
              const BlockMap* map = nullptr);
    // Before the transfer: a 200 with the whole body (no Content-Range), as a server that
    // ignores ranges answers, is taken as the whole file, from its first byte on.
    void TakeWholeBody() { m_mayTakeWhole = true; }
    bool TookWholeBody() const { return m_tookWhole; }
    size_t operator()(char* data, size_t length) override;
    SinkStop Stopped() const override { return m_stop; }

    uint64_t Start() const { return m_start; }
    uint64_t End() const { return m_end; }
    uint64_t At() const { return m_at; } // the end of the bytes in place
    bool Whole() const { return m_at == m_end; }
    // A block of the range did not have the map's sums.
    bool BlockFailed() const { return m_blockFailed; }

private:
    size_t Checked(const char* data, size_t length);

    ReplacementFile& m_file;
    TransferHandle& m_handle;
    uint64_t m_start, m_end, m_at, m_fileSize;
    SinkStop m_stop = SinkStop::None;
    const BlockMap* m_map;
    std::vector<unsigned char> m_block; // the bytes of the block at m_at so far
    bool m_blockFailed = false;
    bool m_mayTakeWhole = false;
    bool m_tookWhole = false;
};

// True when a Content-Range value ("bytes 0-99/1000", the total may be "*") names
// exactly [start, end) of a file of fileSize bytes.
bool ContentRangeIs(const std::string& value, uint64_t start, uint64_t end, uint64_t fileSize);
