// The write functor of a download: not one byte past the manifest's size is taken, and
// a body one byte longer than the size is cut at the limit, as a user sees it.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "DownloadSink.h"
#include "ExpectLines.h"
#include "LocalServers.h"
#include "OneEntryRun.h"
#include "ReplacementFile.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

} // namespace

TEST(DownloadSinkTest, TakesNoBytePastTheLimit)
{
    struct Case {
        const char* name;
        std::optional<uint64_t> limit;
        std::vector<size_t> pieces; // as the transfer hands them over
        size_t taken;               // the pieces taken whole before the first refused one
        SinkStop stop;
    } const cases[] = {
        {"no limit", {}, {10, 20}, 2, SinkStop::None},
        {"the limit in one piece", 16, {16}, 1, SinkStop::None},
        {"the limit in pieces", 16, {10, 6}, 2, SinkStop::None},
        {"one byte over, in one piece", 16, {17}, 0, SinkStop::TooLarge},
        {"one byte over, in its own piece", 16, {10, 6, 1}, 2, SinkStop::TooLarge},
        {"one byte over, across pieces", 16, {10, 7}, 1, SinkStop::TooLarge},
        {"a limit of nothing", 0, {1}, 0, SinkStop::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadSink sink(nullptr, c.limit, FileDigest::Sha256Mode::None);
        uint64_t expected = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            std::string piece(c.pieces[i], 'x');
            const size_t answer = sink(piece.data(), piece.size());
            if (i < c.taken) {
                EXPECT_EQ(answer, piece.size()) << "piece " << i;
                expected += piece.size();
            } else {
                EXPECT_EQ(answer, 0u) << "piece " << i;
                break; // the transfer stops at the first refused piece
            }
        }
        EXPECT_EQ(sink.Stopped(), c.stop);
        EXPECT_EQ(sink.Digest().Bytes(), expected);
    }
}

// One byte more than the manifest's size (a fixture five bytes too long could not tell
// a cut one byte late): refused as too large, the previous copy kept, nothing left over.
TEST(DownloadSinkTest, BodyOneByteLongerThanItsSizeIsCut)
{
    const std::string content = "new content of a";
    LocalServers servers;
    servers.Remote().Write("a.bin", content);
    TempDir install;
    install.Write("a.bin", "old");
    g_lines.clear();
    EXPECT_EQ(RunOneEntry(servers, install, {"{http}/longer/"}, {"a.bin", "", CrcOf(content), content.size()}, Collect),
              0);
    ExpectLines(g_lines, {"Downloading a.bin", "a.bin is larger than the manifest's 16 bytes.", "Unable to update a.bin"});
    EXPECT_EQ(install.Read("a.bin"), "old");
    EXPECT_FALSE(install.Exists(ReplacementFile::TemporaryPathFor("a.bin")));
}
