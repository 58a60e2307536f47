/*
 * Implements the header swallower, the debug record log and the in-memory body sink that transfers
 * call back into.
 */
#include "TransferFunctors.h"

#include <fstream>
#include <new>

namespace {

constexpr const char* kDebugLogName = "errors.txt";

} // namespace

size_t DiscardHeaderFunctor::operator()(char*, size_t length)
{
    return length;
}

void DebugLogFunctor::operator()(curl_infotype kind, char* data, size_t length)
{
    // Truncating on each record leaves only the latest one in the file.
    std::ofstream log(kDebugLogName, std::ios::out | std::ios::trunc);
    if (!log)
        return;
    log << "Error: " << static_cast<int>(kind) << '\n' << std::flush;
    log.write(data, static_cast<std::streamsize>(length));
}

size_t MemorySink::operator()(char* data, size_t length)
{
    // Compared against the room left, so the sum cannot overflow: with a limit of 10 and 8 bytes
    // held, 3 more bytes stop the transfer.
    if (length > m_limit - m_buffer.size()) {
        m_stop = SinkStop::TooLarge;
        return 0;
    }
    try {
        m_buffer.append(data, length);
    } catch (const std::bad_alloc&) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    } catch (const std::length_error&) {
        m_stop = SinkStop::WriteFailed;
        return 0;
    }
    return length;
}
