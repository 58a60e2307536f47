#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <curlpp/Exception.hpp>
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "TempDir.h"
#include "Transfer.h"

namespace {

class Refusing : public TransferProgressFunctor {
public:
    bool operator()(double, double, double, double) override { return false; }
};

std::string PerformError(TransferHandle& handle)
{
    try {
        handle.Perform();
    } catch (const curlpp::RuntimeError& error) {
        return error.what();
    }
    return "";
}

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

TEST_F(TransferTest, SinksAndTheirFailures)
{
    TempDir remote;
    remote.Write("body.bin", std::string(300000, 'x'));
    ServerProcess http("http_mirror.py", {remote.Path()});
    const std::string base = "http://" + http.Base();

    TransferHandle handle;
    MemorySink memory;
    handle.SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
    handle.SetWriteFunctor(&memory, Ownership::Borrowed);
    handle.SetSafetyLimits(TransferLimits{});
    handle.SetUrl(base + "/files/body.bin");
    handle.Perform();
    EXPECT_EQ(std::string(memory.Data(), memory.Size()), std::string(300000, 'x'));

    // Each failure carries its own text, never the previous transfer's.
    handle.SetUrl(base + "/status/404/body.bin");
    EXPECT_EQ(PerformError(handle), "The requested URL returned error: 404");

    std::ofstream broken;
    broken.setstate(std::ios::badbit);
    StreamSink sink(&broken);
    handle.SetWriteFunctor(&sink, Ownership::Borrowed);
    handle.SetUrl(base + "/files/body.bin");
    EXPECT_EQ(PerformError(handle), "Failure writing output to destination");

    MemorySink again;
    handle.SetWriteFunctor(&again, Ownership::Borrowed);
    Refusing refusing;
    handle.ProgressOn();
    handle.SetProgressFunctor(&refusing, Ownership::Borrowed);
    EXPECT_EQ(PerformError(handle), "Callback aborted");

    handle.SetProgressFunctor(nullptr, Ownership::Borrowed);
    handle.SetUrl("");
    EXPECT_EQ(PerformError(handle), "URL using bad/illegal format or missing URL");
}

TEST_F(TransferTest, StartingTwiceIsHarmless)
{
    StartTransferLibrary();
    EXPECT_TRUE(TransferLibraryStarted());
    StopTransferLibrary();
    EXPECT_FALSE(TransferLibraryStarted());
    StartTransferLibrary();
}
