// The callback objects of a transfer. Each interface has a virtual destructor and one
// virtual call; a TransferHandle either owns the object it is given or borrows it from
// a giver that keeps it alive for every transfer that may call it. All calls come from
// inside TransferHandle::Perform, on the thread that performs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include <curl/curl.h>

// Receives body or header bytes; answers how many it consumed (less stops the transfer).
class WriteFunctor {
public:
    virtual ~WriteFunctor() = default;
    virtual size_t operator()(char* data, size_t length) = 0;
};

// Receives byte counts in libcurl's order; answering false aborts the transfer.
class TransferProgressFunctor {
public:
    virtual ~TransferProgressFunctor() = default;
    virtual bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) = 0;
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
    const char* Data() const { return m_buffer.data(); }
    size_t Size() const { return m_buffer.size(); }
    bool PassedLimit() const { return m_passedLimit; }

private:
    size_t m_limit;
    bool m_passedLimit = false;
    std::vector<char> m_buffer;
};

// Writes a body to a stream it does not own; answers 0 once the stream has failed.
class StreamSink : public WriteFunctor {
public:
    explicit StreamSink(std::ostream* stream) : m_stream(stream) {}
    size_t operator()(char* data, size_t length) override;

private:
    std::ostream* m_stream;
};
