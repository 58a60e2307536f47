// The engine's SHA-256, in place and on its background worker, against a reference
// library's, over inputs fed in uneven pieces as a transfer delivers them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackgroundSha256.h"
#include "ReferenceSha256.h"
#include "Sha256.h"

namespace {

// Bytes that differ at every offset, past the first MiB that is hashed in place.
std::string Content(char seed)
{
    std::string bytes(1536 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
    return bytes;
}

// With a look at the digest halfway.
template <typename Hasher> void ExpectReferenceDigests(const std::vector<std::string>& inputs)
{
    for (const std::string& bytes : inputs) {
        Hasher sha256;
        const size_t half = bytes.size() / 2;
        for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = std::min<size_t>(piece * 3 + 1, 70000)) {
            piece = std::min(piece, (at < half ? half : bytes.size()) - at);
            sha256.Update(bytes.data() + at, piece);
            if (at + piece == half) {
                EXPECT_EQ(sha256.Hex(), ReferenceSha256(bytes.substr(0, half))) << bytes.size() << " bytes, half";
            }
        }
        EXPECT_EQ(sha256.Hex(), ReferenceSha256(bytes)) << bytes.size() << " bytes";
    }
}

} // namespace

TEST(Sha256Test, MatchesAReference)
{
    ASSERT_GE(sodium_init(), 0);
    EXPECT_EQ(ReferenceSha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string large; // past the bytes hashed in place, and not a whole number of buffers
    while (large.size() < 3 * 1024 * 1024)
        large += Content(static_cast<char>(large.size()));
    large += "tail";
    const std::vector<std::string> inputs = {std::string(), std::string("abc"), Content('b') + Content('c'), large};
    ExpectReferenceDigests<Sha256>(inputs);
    ExpectReferenceDigests<BackgroundSha256>(inputs);
}
