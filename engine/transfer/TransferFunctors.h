// The callback objects of a transfer. A TransferHandle either owns the object it is
// given (a std::unique_ptr) or borrows it (a reference) from a giver that keeps it
// alive for every transfer that may call it. All calls come from inside a transfer,
// on the thread that runs it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <curl/curl.h>

// Why a write functor stopped a transfer, for the transfer layer's verdict on it.
// RangeIgnored: the server answered a request for part of a file with another part
// or the whole of it.
enum class SinkStop { None, WriteFailed, TooLarge, RangeIgnored };

// Receives body or header bytes; answers how many it consumed (less stops the transfer).
class WriteFunctor {
public:
    virtual ~WriteFunctor() = default;
    virtual size_t operator()(char* data, size_t length) = 0;
    virtual SinkStop Stopped() const { return SinkStop::None; }
};

// The file pass as a whole: its files in of all, and the bytes of its files present
// of all it expects. The expected total only grows (the manifest's sizes, and for a
// file without one the largest total its transfers announced), but for a delta
// update: once it knows what it must fetch of a file, that is the file's share.
struct RunProgress {
    int filesDone = 0;
    int filesTotal = 0;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
};

// Receives byte counts in libcurl's order; answering false aborts the transfer. The
// file pass also says where the run as a whole stands, before each of its byte counts
// and as each file lands, so that a receiver never has to ask the engine in the middle
// of a callback.
class TransferProgressFunctor {
public:
    virtual ~TransferProgressFunctor() = default;
    virtual bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) = 0;
    virtual void RunProgressed(const RunProgress& /*run*/) {}
};

// Receives libcurl's debug records, which arrive only in verbose mode.
class DebugFunctor {
public:
    virtual ~DebugFunctor() = default;
    virtual void operator()(curl_infotype kind, char* data, size_t length) = 0;
};

// Swallows response headers so they reach neither a file nor standard output.
class DiscardHeaderFunctor : public WriteFunctor {
public:
    size_t operator()(char* data, size_t length) override;
};

// Replaces errors.txt in the working directory with the latest record; a file that
// cannot be opened drops the record.
class DebugLogFunctor : public DebugFunctor {
public:
    void operator()(curl_infotype kind, char* data, size_t length) override;
};

// Collects a body in memory, at most limit bytes; answers 0 when the buffer cannot
// grow or the body would pass the limit.
class MemorySink : public WriteFunctor {
public:
    explicit MemorySink(size_t limit = SIZE_MAX) : m_limit(limit) {}
    size_t operator()(char* data, size_t length) override;
    SinkStop Stopped() const override { return m_stop; }
    // Room for a body of this many bytes at once; throws std::bad_alloc when there is none.
    void Reserve(size_t bytes) { m_buffer.reserve(std::min(bytes, m_limit)); }
    const char* Data() const { return m_buffer.data(); }
    size_t Size() const { return m_buffer.size(); }
    // The body so far, moved out; the sink is empty after.
    std::string Take() { return std::move(m_buffer); }

private:
    size_t m_limit;
    SinkStop m_stop = SinkStop::None;
    std::string m_buffer;
};
