// A release record counts only as the one this updater wrote for this folder with this
// user's key: a copy, another folder's, another key's, an earlier version's, a changed
// line or anything but a regular file is refused with the reason, and no files come back.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "Deadline.h"
#include "LocalPath.h"
#include "RecordKey.h"
#include "ReleaseRecord.h"
#include "TempDir.h"

namespace {

const std::string kSha = std::string(32, 'a') + std::string(32, '7');
const std::vector<RecordedFile> kFiles = {
    {"quorv/a b.pk3", 7, 42, kSha},
    {"odd\n%name", 0, 1, std::string()},
    {"cfg/player.cfg", 23, 4000000000u, std::string()},
};
const char* const kNotOurs = "it was not written by this updater for this folder";

// Replaces the first occurrence of from in the record's text.
void Change(const TempDir& install, const std::string& from, const std::string& to)
{
    std::string text = install.Read(kRecordFileName);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " is not in the record";
    install.Write(kRecordFileName, text.replace(at, from.size(), to));
}

struct Place {
    TempDir settings; // the user's settings folder: the key lives there
    TempDir install;
    TempDir elsewhere; // another folder
    std::string KeyFile() const { return settings / "quorv-updater/record-key"; }
};

struct Case {
    const char* name;
    // What happens to the record written into place.install before it is read; returns
    // the folder it is then read in.
    std::function<std::string(Place& place)> between;
    const char* problem; // nullptr: read, and the files come back as written; "{key}" is the key's file
    RecordLimits limits = RecordLimits();
};

std::string Unchanged(Place& place)
{
    return place.install.Path();
}

std::string Changed(Place& place, const std::string& from, const std::string& to)
{
    Change(place.install, from, to);
    return place.install.Path();
}

const Case kCases[] = {
    {"Written", Unchanged, nullptr},
    {"CopiedToAnotherFolder",
     [](Place& place) {
         place.elsewhere.Write(kRecordFileName, place.install.Read(kRecordFileName));
         return place.elsewhere.Path();
     },
     kNotOurs},
    {"FolderUnpackedInPlaceOfTheFirst",
     [](Place& place) {
         // The first folder goes only once the new one stands, as an unpacked copy's would.
         const std::string record = place.install.Read(kRecordFileName);
         std::filesystem::rename(place.install.Path(), place.elsewhere / "first");
         std::filesystem::create_directory(place.install.Path());
         place.install.Write(kRecordFileName, record);
         return place.install.Path();
     },
     kNotOurs},
    {"AnotherUsersKey",
     [](Place& place) {
         std::filesystem::remove(place.KeyFile());
         RecordKey other(place.KeyFile());
         std::string error;
         EXPECT_TRUE(other.LoadOrMake(error)) << error;
         return place.install.Path();
     },
     kNotOurs},
    {"KeyGone",
     [](Place& place) {
         std::filesystem::remove(place.KeyFile());
         return place.install.Path();
     },
     "this user has no key of the updater's yet to check it with"},
    {"KeyCut",
     [](Place& place) {
         place.settings.Write("quorv-updater/record-key", "short");
         return place.install.Path();
     },
     "the updater's key {key} cannot be used (it is not a key the updater made)"},
    {"SizeChanged", [](Place& place) { return Changed(place, " 23 - cfg/player.cfg", " 24 - cfg/player.cfg"); },
     kNotOurs},
    {"LineAdded", [](Place& place) { return Changed(place, "\nmac ", "\n9 9 - cfg/other.cfg\nmac "); }, kNotOurs},
    {"DigestLineGone", [](Place& place) { return Changed(place, "\nmac ", "\nmac-gone "); }, kNotOurs},
    {"LineAfterTheDigest",
     [](Place& place) {
         place.install.Write(kRecordFileName, place.install.Read(kRecordFileName) + "7 1 - late\n");
         return place.install.Path();
     },
     "line 6 is not one this program writes"},
    {"EarlierVersion",
     [](Place& place) {
         place.install.Write(kRecordFileName, "quorv-release 1\n7 23 - cfg/player.cfg\n");
         return place.install.Path();
     },
     "an earlier version of the updater wrote it, and it cannot be shown to be this folder's"},
    {"OtherFirstLine",
     [](Place& place) {
         place.install.Write(kRecordFileName, "quorv-release 3\n");
         return place.install.Path();
     },
     "it does not start as this program writes one"},
    {"CutLastLine",
     [](Place& place) {
         const std::string text = place.install.Read(kRecordFileName);
         place.install.Write(kRecordFileName, text.substr(0, text.size() - 1));
         return place.install.Path();
     },
     "line 5 is not one this program writes"},
    {"Folder",
     [](Place& place) {
         std::filesystem::remove(place.install / kRecordFileName);
         place.install.MakeDir(kRecordFileName);
         return place.install.Path();
     },
     "it is a folder"},
    {"AsManyFilesAsAllowed", Unchanged, nullptr, RecordLimits{3, 64}},
    {"MoreFilesThanAllowed", Unchanged, "it is larger than any record this program writes", RecordLimits{2, 64}},
    {"LongerThanAllowed", Unchanged, "it is larger than any record this program writes", RecordLimits{3, 1}},
#ifndef _WIN32
    {"Link",
     [](Place& place) {
         place.install.Write("elsewhere", place.install.Read(kRecordFileName));
         std::filesystem::remove(place.install / kRecordFileName);
         std::filesystem::create_symlink("elsewhere", place.install / kRecordFileName);
         return place.install.Path();
     },
     "it is a link"},
    {"Fifo",
     [](Place& place) {
         std::filesystem::remove(place.install / kRecordFileName);
         EXPECT_EQ(0, mkfifo((place.install / kRecordFileName).c_str(), 0600));
         return place.install.Path();
     },
     "it is not a file"},
    {"KeyIsFifo",
     [](Place& place) {
         std::filesystem::remove(place.KeyFile());
         EXPECT_EQ(0, mkfifo(place.KeyFile().c_str(), 0600));
         return place.install.Path();
     },
     "the updater's key {key} cannot be used (it is not a file)"},
#endif
};

TEST(ReleaseRecordTest, OnlyItsOwnRecordCounts)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Place place;
        {
            RecordKey key(place.KeyFile());
            std::string error;
            ASSERT_TRUE(KeepReleaseRecord(place.install.Path(), key, kFiles, error)) << error;
        }
        const std::string folder = c.between(place);
        std::string problem;
        std::vector<RecordedFile> files;
        bool found = false, read = false;
        {
            // A FIFO that held the open would hold the run for ever.
            Deadline deadline(std::string("the record of case ") + c.name + " to be read");
            RecordKey key(place.KeyFile());
            read = ReadReleaseRecord(folder, key, files, found, problem, c.limits);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(c.problem == nullptr, read) << problem;
        if (c.problem != nullptr) {
            std::string wanted = c.problem;
            const size_t key = wanted.find("{key}");
            if (key != std::string::npos)
                wanted.replace(key, 5, place.KeyFile());
            EXPECT_EQ(wanted, problem);
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(kFiles.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(kFiles[i].path, files[i].path);
            EXPECT_EQ(kFiles[i].size, files[i].size);
            EXPECT_EQ(kFiles[i].crc, files[i].crc);
            EXPECT_EQ(kFiles[i].sha256.Hex(), files[i].sha256.Hex());
        }
    }
}

// The key is made at the first record, 32 bytes readable by the user alone; reading a
// record makes none, and a second record takes the same key.
TEST(ReleaseRecordTest, KeyIsMadeOnFirstWriteForTheUserAlone)
{
    Place place;
    {
        RecordKey key(place.KeyFile());
        std::vector<RecordedFile> files;
        bool found = true;
        std::string problem;
        EXPECT_TRUE(ReadReleaseRecord(place.install.Path(), key, files, found, problem));
        EXPECT_FALSE(found);
        EXPECT_FALSE(place.settings.Exists("quorv-updater/record-key"));
        EXPECT_TRUE(KeepReleaseRecord(place.install.Path(), key, kFiles, problem)) << problem;
    }
    ASSERT_TRUE(place.settings.Exists("quorv-updater/record-key"));
    const std::string first = place.settings.Read("quorv-updater/record-key");
    EXPECT_EQ(RecordKey::kBytes, first.size());
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(0, stat(place.KeyFile().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
#endif
    TempDir second;
    RecordKey key(place.KeyFile());
    std::string error;
    EXPECT_TRUE(KeepReleaseRecord(second.Path(), key, kFiles, error)) << error;
    EXPECT_EQ(first, place.settings.Read("quorv-updater/record-key"));
    EXPECT_EQ(std::string::npos, second.Read(kRecordFileName).find(first)) << "the record holds the key";
}

} // namespace
