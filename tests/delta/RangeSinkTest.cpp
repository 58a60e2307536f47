// The write functor of one range of a delta update: a Content-Range is read as the
// range asked or not at all, and only a 206 with that range puts bytes in place, against
// the real test mirror's ways of answering a range.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "RangeSink.h"
#include "ReplacementFile.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Transfer.h"

namespace {

// Larger than a receive buffer, so that a whole file's first delivery fits inside it:
// only the status and the Content-Range then keep those bytes out.
constexpr uint64_t kRangeStart = 1 << 20;
constexpr uint64_t kRangeEnd = kRangeStart + 2 * kReceiveBufferBytes;
constexpr uint64_t kFileSize = 3 << 20;

// Bytes that differ at every offset, so that a piece in the wrong place is caught.
std::string Patterned()
{
    std::string bytes(kFileSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

// What asking url for [kRangeStart, kRangeEnd) through a sink left: how the sink
// stopped, where its bytes end, and the file it wrote.
struct Fetched {
    SinkStop stop = SinkStop::None;
    uint64_t at = 0;
    bool whole = false;
    std::string written;
};

Fetched FetchRange(const std::string& url, const std::string& path)
{
    Fetched fetched;
    ReplacementFile target(path, "f.bin");
    std::string error;
    if (!target.Open(false, error)) {
        ADD_FAILURE() << error;
        return fetched;
    }
    TransferHandle handle;
    RangeSink sink(target, handle, kRangeStart, kRangeEnd, kFileSize);
    handle.SetUrl(url);
    handle.SetRange(kRangeStart, kRangeEnd);
    handle.SetWriteFunctor(sink);
    handle.Perform();
    fetched.stop = sink.Stopped();
    fetched.at = sink.At();
    fetched.whole = sink.Whole();
    EXPECT_TRUE(target.ReadBack([&](const unsigned char* data, size_t length) {
        fetched.written.append(reinterpret_cast<const char*>(data), length);
    }));
    target.Discard();
    return fetched;
}

} // namespace

TEST(RangeSinkTest, ContentRangeIsTheRangeAskedOrNothing)
{
    struct Case {
        const char* value;
        bool matches; // of [100, 200) in a file of 1000 bytes
    } const cases[] = {
        {"bytes 100-199/1000", true},
        {"bytes 100-199/*", true},
        {"bytes 100-199/1000 \t", true},
        {"bytes 100-198/1000", false},
        {"bytes 100-200/1000", false},
        {"bytes 0-99/1000", false},
        {"bytes 99-199/1000", false},
        {"bytes 101-199/1000", false},
        {"bytes 100-199/999", false},
        {"bytes 100-199/1000x", false},
        {"bytes 100-199", false},
        {"bytes -199/1000", false},
        {"items 100-199/1000", false},
        {"bytes=100-199/1000", false},
        {"bytes 100-18446744073709551616/1000", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ContentRangeIs(c.value, 100, 200, 1000), c.matches);
    }
    EXPECT_FALSE(ContentRangeIs("bytes 100-99/1000", 100, 100, 1000)) << "an empty range matches nothing";
}

TEST(RangeSinkTest, OnlyThePartAskedIsPutInPlace)
{
    const std::string file = Patterned();
    TempDir remote, install;
    remote.Write("f.bin", file);
    ServerProcess http("http_mirror.py", {remote.Path()});
    StartTransferLibrary();
    struct Case {
        const char* route;
        SinkStop stop;
        uint64_t placed; // bytes in place from the range's start
    } const cases[] = {
        {"/files/", SinkStop::None, kRangeEnd - kRangeStart},
        {"/norange/", SinkStop::RangeIgnored, 0},        // 200, the whole file
        {"/range-whole/", SinkStop::RangeIgnored, 0},    // 200 that names the range asked
        {"/range-other/", SinkStop::RangeIgnored, 0},    // 206 of another part
        {"/range-short/", SinkStop::None, (kRangeEnd - kRangeStart) / 2}, // ends short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const Fetched fetched = FetchRange("http://" + http.Base() + c.route + "f.bin", install / "f.bin");
        EXPECT_EQ(fetched.stop, c.stop);
        EXPECT_EQ(fetched.at, kRangeStart + c.placed);
        EXPECT_EQ(fetched.whole, c.placed == kRangeEnd - kRangeStart);
        // Nothing lies outside the range; inside it, the file's own bytes.
        EXPECT_EQ(fetched.written.size(), c.placed == 0 ? 0 : kRangeStart + c.placed);
        if (c.placed > 0) {
            EXPECT_EQ(fetched.written.substr(0, kRangeStart), std::string(kRangeStart, '\0'));
            EXPECT_TRUE(fetched.written.substr(kRangeStart) == file.substr(kRangeStart, c.placed)) << "wrong bytes in place";
        }
    }
    StopTransferLibrary();
}

// A 206 that names the range asked but carries one byte more: the piece that holds the
// extra byte is refused whole (how much came before it depends on how the bytes
// arrive), and nothing past the range's end reaches the file.
TEST(RangeSinkTest, OneByteMoreThanAskedStopsAtTheRangesEnd)
{
    TempDir remote, install;
    remote.Write("f.bin", Patterned());
    ServerProcess http("http_mirror.py", {remote.Path()});
    StartTransferLibrary();
    const Fetched fetched = FetchRange("http://" + http.Base() + "/range-long/f.bin", install / "f.bin");
    EXPECT_EQ(fetched.stop, SinkStop::RangeIgnored);
    EXPECT_LE(fetched.at, kRangeEnd);
    EXPECT_LE(fetched.written.size(), kRangeEnd) << "a byte past the range is in the file";
    StopTransferLibrary();
}
