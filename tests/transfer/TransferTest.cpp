#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TempDir.h"
#include "Transfer.h"

namespace {

class Refusing : public TransferProgressFunctor {
public:
    bool operator()(double, double, double, double) override { return false; }
};

class TransferTest : public testing::Test {
protected:
    void SetUp() override { StartTransferLibrary(); }
    void TearDown() override { StopTransferLibrary(); }
};

} // namespace

TEST_F(TransferTest, DebugLogKeepsOnlyTheLatestRecord)
{
    TempDir dir;
    ScopedChdir here(dir.Path());
    DebugLogFunctor log;
    char first[] = "first record";
    char second[] = "second\nrecord";
    log(CURLINFO_TEXT, first, sizeof first - 1);
    log(CURLINFO_HEADER_OUT, second, sizeof second - 1);
    EXPECT_EQ(dir.Read("errors.txt"), "Error: 2\nsecond\nrecord");

    // A log that cannot be opened as a file drops the record and leaves what is there.
    TempDir blocked;
    blocked.MakeDir("errors.txt");
    blocked.Write("errors.txt/kept", "kept");
    ScopedChdir there(blocked.Path());
    log(CURLINFO_TEXT, first, sizeof first - 1);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "errors.txt"));
    EXPECT_EQ(blocked.Read("errors.txt/kept"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked.Path()), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(dir.Read("errors.txt"), "Error: 2\nsecond\nrecord"); // the earlier log is not where it went
}

// A sink that refuses every byte, as one on a full disk does.
class FullDisk : public WriteFunctor {
public:
    size_t operator()(char*, size_t) override { return 0; }
    SinkStop Stopped() const override { return SinkStop::WriteFailed; }
};

// Each way a transfer ends, as the transfer layer names it for everything above it.
TEST_F(TransferTest, EachEndingIsNamedOnce)
{
    TempDir remote;
    remote.Write("body.bin", std::string(300000, 'x'));
    ServerProcess http("http_mirror.py", {remote.Path()});
    ServerProcess ftp("ftp_server.py", {remote.Path(), "player", "secret"});
    RefusingPort closed;
    const std::string base = "http://" + http.Base();
    enum class Sink { Memory, Small, Capped, Full, Refusing };
    struct Case {
        std::string url;
        Sink sink;
        TransferEnd end;
        const char* text; // nullptr: any text
        long retryAfterSeconds = 0;
    } cases[] = {
        {base + "/files/body.bin", Sink::Memory, TransferEnd::Complete, ""},
        {"ftp://player:secret@" + ftp.Base() + "/body.bin", Sink::Memory, TransferEnd::Complete, ""},
        {base + "/status/404/body.bin", Sink::Memory, TransferEnd::NotFound, "The requested URL returned error: 404"},
        {base + "/status/410/body.bin", Sink::Memory, TransferEnd::NotFound, nullptr},
        {"ftp://player:secret@" + ftp.Base() + "/missing.bin", Sink::Memory, TransferEnd::NotFound, nullptr},
        {base + "/status/429/body.bin", Sink::Memory, TransferEnd::Busy, nullptr},
        {base + "/status/503/body.bin", Sink::Memory, TransferEnd::Busy, nullptr},
        {base + "/busy/7/body.bin", Sink::Memory, TransferEnd::Busy, nullptr, 7},
        {base + "/wait-date/30/body.bin", Sink::Memory, TransferEnd::Busy, nullptr, 30}, // a date, read as seconds
        {"ftp://player:wrong@" + ftp.Base() + "/body.bin", Sink::Memory, TransferEnd::LoginDenied, "Access denied: 530"},
        {base + "/cut/body.bin", Sink::Memory, TransferEnd::Cut, nullptr},
        {base + "/status/416/body.bin", Sink::Memory, TransferEnd::RangeRefused, nullptr},
        {base + "/status/500/body.bin", Sink::Memory, TransferEnd::ServerError, "The requested URL returned error: 500"},
        {"http://127.0.0.1:" + std::to_string(closed.Port()) + "/body.bin", Sink::Memory, TransferEnd::Unreachable,
         nullptr},
        {base + "/trickle/body.bin", Sink::Memory, TransferEnd::Stalled, nullptr},
        {base + "/files/body.bin", Sink::Small, TransferEnd::TooLarge, nullptr},
        {base + "/files/body.bin", Sink::Capped, TransferEnd::TooLarge, nullptr},
        {base + "/status/503/body.bin", Sink::Capped, TransferEnd::Busy, nullptr}, // its page is past the cap
        {base + "/files/body.bin", Sink::Full, TransferEnd::WriteFailed, "Failure writing output to destination"},
        {base + "/files/body.bin", Sink::Refusing, TransferEnd::Aborted, "Callback aborted"},
        {"", Sink::Memory, TransferEnd::ServerError, "URL using bad/illegal format or missing URL"},
    };
    // One handle for all: each failure carries its own text, never the previous one's.
    TransferHandle handle;
    handle.SetHeaderFunctor(std::make_unique<DiscardHeaderFunctor>());
    TransferLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    handle.SetSafetyLimits(limits);
    handle.ProgressOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MemorySink memory, small(1000);
        FullDisk full;
        handle.SetWriteFunctor(c.sink == Sink::Small ? static_cast<WriteFunctor&>(small)
                               : c.sink == Sink::Full ? static_cast<WriteFunctor&>(full)
                                                      : static_cast<WriteFunctor&>(memory));
        handle.SetProgressFunctor(std::make_unique<Refusing>());
        if (c.sink != Sink::Refusing)
            handle.SetProgressFunctor(std::unique_ptr<TransferProgressFunctor>());
        handle.SetMaxFileSize(c.sink == Sink::Capped ? 10 : 0);
        handle.SetUrl(c.url);
        const TransferOutcome outcome = handle.Perform();
        EXPECT_EQ(outcome.end, c.end);
        // A date counts whole seconds, rounded either way, and libcurl reads it against a
        // coarse clock of its own: a second more has been seen on a loaded machine.
        if (c.retryAfterSeconds > 1) {
            EXPECT_LE(outcome.retryAfterSeconds, c.retryAfterSeconds + 2);
            EXPECT_GE(outcome.retryAfterSeconds, c.retryAfterSeconds - 1);
        } else {
            EXPECT_EQ(outcome.retryAfterSeconds, 0);
        }
        if (c.text != nullptr)
            EXPECT_EQ(outcome.text, c.text);
        else
            EXPECT_FALSE(outcome.text.empty());
        if (c.end == TransferEnd::Complete) {
            EXPECT_EQ(std::string(memory.Data(), memory.Size()), std::string(300000, 'x'));
        }
    }
}

// How libcurl's result, the reply's status and the bytes that came read as an end: a
// request the server never answered (no status, no byte) is safe to send again, one
// that got anything is not.
TEST(ClassifyTransfer, OnlyARequestWithoutAnyAnswerIsUnanswered)
{
    struct Case {
        CURLcode code;
        long response;
        uint64_t bytes;
        TransferEnd end;
    } const cases[] = {
        {CURLE_HTTP2_STREAM, 0, 0, TransferEnd::Unanswered}, // "stream 5 was not closed cleanly"
        {CURLE_HTTP2, 0, 0, TransferEnd::Unanswered},
        {CURLE_SEND_ERROR, 0, 0, TransferEnd::Unanswered}, // "Connection died, tried 5 times"
        {CURLE_RECV_ERROR, 0, 0, TransferEnd::Unanswered},
        {CURLE_HTTP2_STREAM, 200, 0, TransferEnd::ServerError}, // its headers came
        {CURLE_RECV_ERROR, 0, 4096, TransferEnd::ServerError},  // bytes came
        {CURLE_GOT_NOTHING, 0, 0, TransferEnd::ServerError},
    };
    for (const Case& c : cases) {
        const TransferOutcome outcome = ClassifyTransfer(c.code, c.response, SinkStop::None, "text", c.bytes);
        EXPECT_EQ(outcome.end, c.end) << curl_easy_strerror(c.code) << ", status " << c.response << ", " << c.bytes;
        EXPECT_EQ(outcome.bytes, c.bytes);
    }
}
