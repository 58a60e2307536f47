// The signed-release judgement (a sequence that only moves forward, an expiry) and the
// UTC times it reads, as tables of texts and their verdicts; the state file read only
// when it is a regular file, judged without waiting on a FIFO.
#include <ctime>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "Deadline.h"
#include "FileList.h"
#include "LocalPath.h"
#include "ReleaseState.h"
#include "TempDir.h"

namespace {

constexpr std::time_t kNow = 1800000000; // 2027-01-15T08:00:00Z

} // namespace

TEST(ReleaseStateTest, UtcTimesAreReadExactly)
{
    struct Case {
        const char* text;
        bool read;
        std::time_t time; // when read
    } const cases[] = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"2027-01-15T08:00:00Z", true, kNow},
        {"2000-02-29T23:59:59Z", true, 951868799},  // a leap day of a year divisible by 400
        {"2024-02-29T00:00:00Z", true, 1709164800}, // a leap day of a year divisible by 4
        {"2024-12-31T23:59:59Z", true, 1735689599},
        {"1900-02-29T00:00:00Z", false, 0}, // no leap day in a century year
        {"2023-02-29T00:00:00Z", false, 0},
        {"2027-04-31T00:00:00Z", false, 0},
        {"2027-13-01T00:00:00Z", false, 0},
        {"2027-00-01T00:00:00Z", false, 0},
        {"2027-01-00T00:00:00Z", false, 0},
        {"2027-01-15T24:00:00Z", false, 0},
        {"2027-01-15T12:60:00Z", false, 0},
        {"2027-01-15T12:00:60Z", false, 0},
        {"2027-01-15T12:00:00", false, 0},
        {"2027-01-15T12:00:00+01:00", false, 0},
        {"2027-01-15 12:00:00Z", false, 0},
        {"2027-1-15T12:00:00ZZ", false, 0},
        {"2027-01-15T12:00:00Zx", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::time_t time = -1;
        EXPECT_EQ(ParseUtcTime(c.text, time), c.read);
        if (c.read) {
            EXPECT_EQ(time, c.time);
            EXPECT_EQ(UtcTimeText(time), c.text);
        }
    }
}

TEST(ReleaseStateTest, SignedReleaseIsJudgedOnItsSequenceAndExpiry)
{
    struct Case {
        const char* name;
        const char* sequence;
        const char* expires;
        uint64_t installed;
        std::string refusal; // empty: accepted
        uint64_t accepted;
    } const cases[] = {
        {"no sequence, nothing installed", "", "", 0, "", 0},
        {"the next release", "8", "", 7, "", 8},
        {"the same release again", "7", "", 7, "", 7},
        {"the largest sequence", "18446744073709551615", "", 7, "", 18446744073709551615ull},
        {"an older release", "6", "", 7,
         "The manifest is an older release (sequence 6) than one installed here (7); the manifest is refused.", 0},
        {"no sequence over a release with one", "", "", 1,
         "The manifest is an older release (sequence 0) than one installed here (1); the manifest is refused.", 0},
        {"a sequence past 2^64", "18446744073709551616", "", 0,
         "The manifest's sequence \"18446744073709551616\" is not a number; the manifest is refused.", 0},
        {"a sequence that is no number", "7a", "", 0,
         "The manifest's sequence \"7a\" is not a number; the manifest is refused.", 0},
        {"expires a second from now", "8", "2027-01-15T08:00:01Z", 7, "", 8},
        {"expires now", "8", "2027-01-15T08:00:00Z", 7,
         "The manifest expired on 2027-01-15T08:00:00Z; the mirrors have not been given a newer release. The manifest "
         "is refused.",
         0},
        {"an expiry that is no time", "8", "tomorrow", 7,
         "The manifest's expiry \"tomorrow\" is not a time such as 2027-01-15T12:00:00Z; the manifest is refused.", 0},
        {"expired and older: the expiry is said", "6", "2020-01-01T00:00:00Z", 7,
         "The manifest expired on 2020-01-01T00:00:00Z; the mirrors have not been given a newer release. The manifest "
         "is refused.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileList manifest;
        manifest.sequence = c.sequence;
        manifest.expires = c.expires;
        uint64_t accepted = 12345;
        EXPECT_EQ(JudgeSignedRelease(manifest, c.installed, kNow, accepted), c.refusal);
        EXPECT_EQ(accepted, c.refusal.empty() ? c.accepted : 12345u) << "a refused release changes nothing";
    }
}

TEST(ReleaseStateTest, StateIsReadOnlyAsAFile)
{
    enum class Kind { Text, Folder, Link, Fifo };
    struct Case {
        const char* name;
        Kind kind;
        std::string text;   // the state's, or the link's target's
        const char* reason; // nullptr: read, as sequence
        uint64_t sequence;
    } const cases[] = {
        {"a state", Kind::Text, "sequence 7\n", nullptr, 7},
        {"the largest state", Kind::Text, "sequence 7\n" + std::string(4096 - 11, '#'), nullptr, 7},
        {"past the largest", Kind::Text, "sequence 7\n" + std::string(4096 - 10, '#'),
         "it is larger than any state this program writes", 0},
        {"a folder", Kind::Folder, "", "it is a folder", 0},
#ifndef _WIN32
        {"a link to a state", Kind::Link, "sequence 7\n", "it is a link", 0},
        {"a link to nothing", Kind::Link, "", "it is a link", 0},
        {"a FIFO", Kind::Fifo, "", "it is not a file", 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir install;
        const std::string state = install / kStateFileName;
        switch (c.kind) {
        case Kind::Text:
            install.Write(kStateFileName, c.text);
            break;
        case Kind::Folder:
            install.MakeDir(kStateFileName);
            break;
        case Kind::Link:
            if (!c.text.empty())
                install.Write("elsewhere", c.text);
            std::filesystem::create_symlink("elsewhere", state);
            break;
        case Kind::Fifo:
#ifndef _WIN32
            ASSERT_EQ(0, mkfifo(state.c_str(), 0600));
#endif
            break;
        }
        uint64_t sequence = 99;
        std::string problem;
        bool read = false;
        {
            Deadline deadline(std::string("the state of case ") + c.name + " to be read");
            read = AcceptedSequence(install.Path(), sequence, problem);
        }
        EXPECT_EQ(c.reason == nullptr, read) << problem;
        EXPECT_EQ(c.sequence, sequence);
        if (c.reason != nullptr) {
            EXPECT_EQ(0u, problem.find(std::string("The release state .quorv-state in this folder cannot be used (") +
                                       c.reason + "), so"))
                << problem;
            EXPECT_NE(std::string::npos, problem.find("To recover, delete .quorv-state and update again")) << problem;
        }
    }
}
