// The write functor of a download: not one byte past the manifest's size is taken, and
// a body one byte longer than the size is cut at the limit, as a user sees it; a body
// many times the helpers' ring lands whole and digested.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "DownloadSink.h"
#include "ExpectLines.h"
#include "LocalServers.h"
#include "OneEntryRun.h"
#include "ReplacementFile.h"
#include "Sha256.h"
#include "TempDir.h"

namespace {

// Bytes that differ from one block to the next, so a piece written twice, skipped or
// taken out of order shows.
std::string Noise(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

std::string Sha256Of(const std::string& bytes)
{
    Sha256 sha256;
    sha256.Update(bytes.data(), bytes.size());
    return sha256.Hex();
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

// Many times the helpers' ring past the first MiB, in the uneven pieces a transfer hands
// over: the file holds every byte once, in order, and the digests are of all of them,
// a continued file's leftover included (read, never written again).
TEST(DownloadSinkTest, BodyPastTheRingLandsWholeAndDigested)
{
    const std::string body = Noise(9 * 1024 * 1024 + 12345);
    const size_t pieces[] = {1, 16384, 70001, 524288, 3000, 262144};
    struct Case {
        const char* name;
        bool written; // into a file, or only checked (the publisher's mirror check)
        FileDigest::Sha256Mode sha256;
        size_t leftover; // bytes the file holds before the transfer
    } const cases[] = {
        {"checked, CRC-32 only", false, FileDigest::Sha256Mode::None, 0},
        {"checked with SHA-256", false, FileDigest::Sha256Mode::Beside, 0},
        {"written, CRC-32 only", true, FileDigest::Sha256Mode::None, 0},
        {"written with SHA-256", true, FileDigest::Sha256Mode::Beside, 0},
        {"continued from a leftover past the first MiB", true, FileDigest::Sha256Mode::Beside, 1536 * 1024 + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir / "a.bin";
        if (c.leftover > 0)
            dir.Write(ReplacementFile::TemporaryPathFor("a.bin"), body.substr(0, c.leftover));
        ReplacementFile file(target, "a.bin");
        std::string error;
        ASSERT_TRUE(file.Open(true, error)) << error;
        ASSERT_EQ(file.LeftoverBytes(), c.leftover);
        DownloadSink sink(c.written ? &file : nullptr, body.size(), c.sha256);
        if (c.leftover > 0) {
            ASSERT_TRUE(sink.CountLeftover());
        }
        std::string piece;
        for (size_t at = c.leftover, i = 0; at < body.size(); at += piece.size(), ++i) {
            piece = body.substr(at, pieces[i % std::size(pieces)]);
            ASSERT_EQ(sink(piece.data(), piece.size()), piece.size()) << "at " << at;
        }
        sink.Finish();
        EXPECT_EQ(sink.Stopped(), SinkStop::None);
        EXPECT_EQ(sink.Digest().Bytes(), body.size());
        EXPECT_EQ(sink.Digest().Crc(), CrcOf(body));
        EXPECT_EQ(sink.Digest().Sha256Hex(), c.sha256 == FileDigest::Sha256Mode::None ? "" : Sha256Of(body));
        if (!c.written)
            continue;
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_TRUE(dir.Read("a.bin") == body) << "the file differs from the body";
    }
}
