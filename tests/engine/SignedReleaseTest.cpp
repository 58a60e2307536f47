// A signed release against the real test servers: the manifest counts only with the
// publisher's signature of its exact bytes, and a file whose entry gives a SHA-256 is
// installed only when it matches, even where its CRC-32 and size were forged to fit.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "CollectedLines.h"
#include "CrcOf.h"
#include "ExpectLines.h"
#include "FolderLock.h"
#include "LocalServers.h"
#include "OneEntryRun.h"
#include "ManifestSignature.h"
#include "ReferenceSha256.h"
#include "ReplacementFile.h"
#include "Updater.h"

namespace {

// Past the first MiB, which is hashed in place: the rest goes through the worker.
constexpr size_t kFileSize = 1536 * 1024;

std::string Base64(const unsigned char* data, size_t length)
{
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, length, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

struct KeyPair {
    KeyPair()
    {
        crypto_sign_keypair(publicKey, secretKey);
        publicText = Base64(publicKey, sizeof publicKey);
    }
    // A signature file as the publisher's tool writes it: one line.
    std::string Sign(const std::string& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secretKey);
        return Base64(signature, sizeof signature) + "\n";
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    std::string publicText;
};

// Bytes that differ at every offset.
std::string Content(char seed)
{
    std::string bytes(kFileSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
    return bytes;
}

class SignedReleaseTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_GE(sodium_init(), 0);
        s_servers = new LocalServers;
        s_servers->Remote().MakeDir("quorv");
        s_servers->Remote().MakeDir("forged");
        s_servers->Remote().Write("a.bin", Content('a'));
        // Other bytes of the same size and CRC-32.
        const std::string forged = WithCrc(Content('z').substr(0, kFileSize - 4), CrcOf(Content('a')));
        s_servers->Remote().Write("forged/a.bin", forged);
    }
    static void TearDownTestSuite() { delete s_servers; }
    void SetUp() override { g_lines.clear(); }

    static int Install(const TempDir& install, const std::vector<std::string>& mirrors, const FileEntry& entry)
    {
        return RunOneEntry(*s_servers, install, mirrors, entry, Collect);
    }

    static LocalServers* s_servers;
};

LocalServers* SignedReleaseTest::s_servers = nullptr;

} // namespace

TEST_F(SignedReleaseTest, ManifestCountsOnlyWithItsSignature)
{
    const KeyPair publisher, stranger;
    const std::string manifest = s_servers->Expand(
        "<document><update version=\"2\"><mirrors><m url=\"{http}/files/\"/></mirrors><files><f name=\"a.bin\" crc=\"" +
        std::to_string(CrcOf(Content('a'))) + "\" sha256=\"" + ReferenceSha256(Content('a')) +
        "\"/></files></update></document>\n");
    std::string changed = manifest;
    changed[changed.find("version=\"2\"") + 9] = '3';
    const std::string refused = "The manifest's signature does not match the publisher's key; the manifest is refused.";
    struct Case {
        const char* name;
        std::string key;                // the build's; empty: none
        std::string served;             // the manifest's bytes
        std::optional<std::string> sig; // the signature file's bytes, if there is one
        std::vector<std::string> lines; // none: accepted
    } const cases[] = {
        {"signed", publisher.publicText, manifest, publisher.Sign(manifest), {}},
        {"one byte changed", publisher.publicText, changed, publisher.Sign(manifest), {refused}},
        {"no signature", publisher.publicText, manifest, {},
         {"*The manifest's signature could not be fetched: "}},
        {"another key's signature", publisher.publicText, manifest, stranger.Sign(manifest), {refused}},
        {"not a signature", publisher.publicText, manifest, "signed, honestly\n", {refused}},
        {"signature too long", publisher.publicText, manifest, std::string(kSignatureLimitBytes + 1, 'A'), {refused}},
        // The parser stops at a NUL; the signature covers what follows it too.
        {"bytes added after a NUL", publisher.publicText, manifest + '\0' + "y", publisher.Sign(manifest), {refused}},
        {"no key in the build: unsigned as before", "", manifest, {}, {}},
        {"not a key in the build", "not a key", manifest, publisher.Sign(manifest),
         {"The updater's manifest key is not a valid public key."}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        const std::string path = "quorv/case" + std::to_string(++number) + ".xml";
        s_servers->Remote().Write(path, c.served);
        if (c.sig)
            s_servers->Remote().Write(path + ".sig", *c.sig);
        TempDir install;
        install.Write("a.bin", "old");
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetManifestKey(c.key);
        testing::internal::CaptureStdout();
        const bool accepted = updater.FetchManifest(nullptr, s_servers->FtpUrl("/" + path), Collect);
        testing::internal::GetCapturedStdout();
        ExpectLines(g_lines, c.lines);
        ASSERT_EQ(accepted, c.lines.empty());
        if (!accepted)
            continue;
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        EXPECT_EQ(updater.FilesFetched(), 1);
        EXPECT_EQ(install.Read("a.bin"), Content('a'));
    }
}

TEST_F(SignedReleaseTest, Sha256RejectsAFileForgedToItsCrc)
{
    const std::string real = Content('a');
    const std::string forged = s_servers->Remote().Read("forged/a.bin");
    ASSERT_EQ(CrcOf(forged), CrcOf(real));
    ASSERT_EQ(forged.size(), real.size());
    ASSERT_NE(forged, real);
    const std::string mismatch =
        "a.bin failed its check: SHA-256 " + ReferenceSha256(forged) + " received, " + ReferenceSha256(real) + " expected.";
    const std::string halfFile = real.substr(0, kFileSize / 2);
    struct Case {
        const char* name;
        std::vector<std::string> mirrors;
        bool withCrc, withSha256;
        std::string leftover; // in the temporary file before the run
        std::vector<std::string> lines;
        std::string content; // of the local file afterwards
    } const cases[] = {
        {"forged, the next mirror delivers", {"{http}/files/forged/", "{http}/files/"}, true, true, "",
         {"Downloading a.bin", mismatch, "Downloading a.bin"}, real},
        {"forged everywhere", {"{http}/files/forged/"}, true, true, "",
         {"Downloading a.bin", mismatch, "Unable to update a.bin"}, "old"},
        {"forged, no sha256: the CRC-32 lets it in", {"{http}/files/forged/"}, true, false, "", {"Downloading a.bin"},
         forged},
        {"sha256 only: leftover continued", {"{http}/files/"}, false, true, halfFile, {"Downloading a.bin"}, real},
        {"sha256 only: wrong leftover fetched whole", {"{http}/files/"}, false, true, std::string(kFileSize / 2, 'x'),
         {"Downloading a.bin", "*a.bin failed its check: SHA-256 ", "Downloading a.bin"}, real},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        TempDir install;
        install.Write("a.bin", "old");
        if (!c.leftover.empty())
            install.Write(ReplacementFile::TemporaryPathFor("a.bin"), c.leftover);
        FileEntry entry{"a.bin", "", c.withCrc ? CrcOf(real) : 0u, real.size()};
        if (c.withSha256)
            entry.sha256 = ReferenceSha256(real);
        const int fetched = Install(install, c.mirrors, entry);
        ExpectLines(g_lines, c.lines);
        EXPECT_EQ(fetched, c.content == "old" ? 0 : 1);
        EXPECT_EQ(install.Read("a.bin"), c.content);
    }
}

TEST_F(SignedReleaseTest, SignedReleasesMoveForwardOnly)
{
    const KeyPair publisher;
    const std::string entry = "<f name=\"a.bin\" crc=\"" + std::to_string(CrcOf(Content('a'))) + "\" sha256=\"" +
                              ReferenceSha256(Content('a')) + "\"/>";
    const auto release = [&](const std::string& attributes, const std::string& files) {
        return s_servers->Expand("<document><update version=\"r\"" + attributes +
                                 "><mirrors><m url=\"{http}/files/\"/></mirrors><files>" + files +
                                 "</files></update></document>\n");
    };
    const std::string older = "The manifest is an older release (sequence 1) than one installed here (2); the manifest is refused.";
    struct Step {
        const char* name;
        std::string manifest;
        std::vector<std::string> lines; // none: accepted
    } const steps[] = {
        {"v2 installed", release(" sequence=\"2\"", entry), {}},
        {"v1 replayed with its valid signature", release(" sequence=\"1\"", entry), {older}},
        {"from before sequences", release("", entry),
         {"The manifest is an older release (sequence 0) than one installed here (2); the manifest is refused."}},
        {"v2 again: a re-run", release(" sequence=\"2\"", entry), {}},
        {"v3", release(" sequence=\"3\" expires=\"2999-01-01T00:00:00Z\"", entry), {}},
        {"expired", release(" sequence=\"4\" expires=\"2020-01-01T00:00:00Z\"", entry),
         {"The manifest expired on 2020-01-01T00:00:00Z; the mirrors have not been given a newer release. The manifest "
          "is refused."}},
        {"sequence not a number", release(" sequence=\"4a\"", entry),
         {"The manifest's sequence \"4a\" is not a number; the manifest is refused."}},
        {"expiry not a time", release(" sequence=\"4\" expires=\"tomorrow\"", entry),
         {"The manifest's expiry \"tomorrow\" is not a time such as 2027-01-15T12:00:00Z; the manifest is refused."}},
        {"v3 once more after the refusals", release(" sequence=\"3\"", entry), {}},
    };
    TempDir install;
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        g_lines.clear();
        const std::string path = "quorv/release" + std::to_string(++number) + ".xml";
        s_servers->Remote().Write(path, step.manifest);
        s_servers->Remote().Write(path + ".sig", publisher.Sign(step.manifest));
        install.Write("a.bin", "old");
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetManifestKey(publisher.publicText);
        testing::internal::CaptureStdout();
        const bool accepted = updater.FetchManifest(nullptr, s_servers->FtpUrl("/" + path), Collect);
        testing::internal::GetCapturedStdout();
        ExpectLines(g_lines, step.lines);
        ASSERT_EQ(accepted, step.lines.empty());
        if (accepted) {
            EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
            EXPECT_EQ(install.Read("a.bin"), Content('a'));
        } else {
            EXPECT_EQ(install.Read("a.bin"), "old");
        }
    }
}

TEST_F(SignedReleaseTest, StateThatCannotBeReadRefusesSignedManifests)
{
    const KeyPair publisher;
    const std::string entry = "<f name=\"a.bin\" crc=\"" + std::to_string(CrcOf(Content('a'))) + "\" sha256=\"" +
                              ReferenceSha256(Content('a')) + "\"/>";
    const auto release = [&](const std::string& sequence) {
        return s_servers->Expand("<document><update version=\"r\" sequence=\"" + sequence +
                                 "\"><mirrors><m url=\"{http}/files/\"/></mirrors><files>" + entry +
                                 "</files></update></document>\n");
    };
    const auto unusable = [](const std::string& reason) {
        return "The release state .quorv-state in this folder cannot be used (" + reason +
               "), so a new release cannot be told from an older one replayed; the update is refused. To recover, "
               "delete .quorv-state and update again: the release then offered is taken as the newest.";
    };
    const std::string noSequence = unusable("it holds no release sequence");
    const std::string last = "18446744073709551615";
    const std::optional<std::string> folder; // the state is a folder
    struct Case {
        const char* name;
        std::optional<std::string> state; // none: a folder stands there
        bool keyed;                       // an updater built with the key
        std::string sequence;             // the release's
        std::vector<std::string> lines;   // none: accepted
        std::optional<std::string> after; // the state afterwards; none: a folder
    } const cases[] = {
        {"garbage", std::string("garbage\n"), true, "1", {noSequence}, std::string("garbage\n")},
        {"a negative sequence", std::string("sequence -1\n"), true, "1", {noSequence}, std::string("sequence -1\n")},
        {"a sequence in hex", std::string("sequence 0x10\n"), true, "1", {noSequence}, std::string("sequence 0x10\n")},
        {"a sequence past 2^64", std::string("sequence 18446744073709551616\n"), true, "1", {noSequence},
         std::string("sequence 18446744073709551616\n")},
        {"empty", std::string(), true, "1", {noSequence}, std::string()},
        {"longer than any state", std::string("sequence 1\n") + std::string(5000, '#'), true, "1",
         {unusable("it is larger than any state this program writes")},
         std::string("sequence 1\n") + std::string(5000, '#')},
        {"a folder", folder, true, "1", {unusable("it is a folder")}, folder},
        {"garbage, no key in the build: never read", std::string("garbage\n"), false, "1", {},
         std::string("garbage\n")},
        {"a stored sequence, a newer release", std::string("sequence 2\n"), true, "3", {}, std::string("sequence 3\n")},
        {"a stored sequence without its line end", std::string("sequence 2"), true, "3", {},
         std::string("sequence 3\n")},
        {"a stored sequence, an older release", std::string("sequence 5\n"), true, "3",
         {"The manifest is an older release (sequence 3) than one installed here (5); the manifest is refused."},
         std::string("sequence 5\n")},
        {"the last sequence, taken again", "sequence " + last + "\n", true, last, {}, "sequence " + last + "\n"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        const std::string path = "quorv/state" + std::to_string(++number) + ".xml";
        const std::string manifest = release(c.sequence);
        s_servers->Remote().Write(path, manifest);
        s_servers->Remote().Write(path + ".sig", publisher.Sign(manifest));
        TempDir install;
        install.Write("a.bin", "old");
        if (c.state)
            install.Write(".quorv-state", *c.state);
        else
            install.MakeDir(".quorv-state");
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetManifestKey(c.keyed ? publisher.publicText : std::string());
        testing::internal::CaptureStdout();
        const bool accepted = updater.FetchManifest(nullptr, s_servers->FtpUrl("/" + path), Collect);
        testing::internal::GetCapturedStdout();
        ExpectLines(g_lines, c.lines);
        ASSERT_EQ(accepted, c.lines.empty());
        EXPECT_TRUE(updater.StateKept());
        if (accepted) {
            EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        }
        EXPECT_EQ(install.Read("a.bin"), accepted ? Content('a') : "old");
        if (c.after) {
            EXPECT_EQ(install.Read(".quorv-state"), *c.after);
        } else {
            EXPECT_TRUE(install.Exists(".quorv-state/."));
        }
    }
}

TEST_F(SignedReleaseTest, StateThatCannotBeWrittenIsSaid)
{
    const KeyPair publisher;
    const std::string manifest = s_servers->Expand(
        "<document><update version=\"2\" sequence=\"7\"><mirrors/><files/></update></document>\n");
    s_servers->Remote().Write("quorv/unkept.xml", manifest);
    s_servers->Remote().Write("quorv/unkept.xml.sig", publisher.Sign(manifest));
    TempDir install;
    install.Write(".quorv-state", "sequence 6\n");
    // A folder with a file in it at the state's temporary name: no write gets past it.
    const std::string temporary = ReplacementFile::TemporaryPathFor(".quorv-state");
    install.MakeDir(temporary);
    install.Write(temporary + "/in the way", "x");
    ScopedChdir here(install.Path());
    Updater updater;
    updater.SetManifestKey(publisher.publicText);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(updater.FetchManifest(nullptr, s_servers->FtpUrl("/quorv/unkept.xml"), Collect));
    testing::internal::GetCapturedStdout();
    ExpectLines(g_lines, {"*Cannot write .quorv-state: "});
    EXPECT_FALSE(updater.StateKept());
    EXPECT_EQ(install.Read(".quorv-state"), "sequence 6\n");
}

TEST_F(SignedReleaseTest, SignedFetchIsRefusedWhileAnotherRunHoldsTheFolder)
{
    const KeyPair publisher;
    const std::string manifest = s_servers->Expand(
        "<document><update version=\"2\" sequence=\"5\"><mirrors/><files/></update></document>\n");
    s_servers->Remote().Write("quorv/held.xml", manifest);
    s_servers->Remote().Write("quorv/held.xml.sig", publisher.Sign(manifest));
    TempDir install;
    ScopedChdir here(install.Path());
    FolderLock otherRun;
    std::string error;
    ASSERT_EQ(otherRun.Acquire(install.Path(), error), FolderLock::Result::Locked) << error;
    Updater updater;
    updater.SetManifestKey(publisher.publicText);
    EXPECT_FALSE(updater.FetchManifest(nullptr, s_servers->FtpUrl("/quorv/held.xml"), Collect));
    ExpectLines(g_lines, {"Another update is running in this folder; this one changes nothing. Try again when it has "
                          "finished."});
    EXPECT_FALSE(install.Exists(".quorv-state"));
}

TEST_F(SignedReleaseTest, SignedEntryWithoutDigestIsNotInstalled)
{
    const KeyPair publisher;
    // The CRC-32 and size fit the forged copy too: only a digest would tell them apart.
    const std::string manifest = s_servers->Expand(
        "<document><update version=\"2\"><mirrors><m url=\"{http}/files/forged/\"/></mirrors><files><f name=\"a.bin\" "
        "crc=\"" + std::to_string(CrcOf(Content('a'))) + "\" size=\"" + std::to_string(kFileSize) +
        "\" sha256=\"\"/><f name=\"b.bin\" crc=\"1\"/></files></update></document>\n");
    s_servers->Remote().Write("quorv/nodigest.xml", manifest);
    s_servers->Remote().Write("quorv/nodigest.xml.sig", publisher.Sign(manifest));
    TempDir install;
    install.Write("a.bin", "old");
    ScopedChdir here(install.Path());
    Updater updater;
    updater.SetManifestKey(publisher.publicText);
    updater.SetMaxTransfers(1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(updater.FetchManifest(nullptr, s_servers->FtpUrl("/quorv/nodigest.xml"), Collect));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
    ExpectLines(g_lines, {"Cannot check a.bin: it has no sha256 in a signed manifest. It is not installed.",
                          "Unable to update a.bin",
                          "Cannot check b.bin: it has no sha256 in a signed manifest. It is not installed.",
                          "Unable to update b.bin"});
    EXPECT_EQ(updater.FilesFetched(), 0);
    EXPECT_EQ(install.Read("a.bin"), "old");
}
