// The rule for entries that name one file: each row a manifest's files and what the
// run goes by after the merge.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DuplicateEntries.h"
#include "FileList.h"

namespace {

#ifdef _WIN32
constexpr bool kFoldsCase = true;
#else
constexpr bool kFoldsCase = false;
#endif

struct MergeCase {
    const char* name;
    std::string files;                 // the elements inside "files"
    std::vector<std::string> kept;     // localpath + name of each entry left, "!" after a conflicting one
    size_t repeats;
    std::vector<std::string> conflicting;
};

const std::string kSha = "aa00000000000000000000000000000000000000000000000000000000000000";
const std::string kOtherSha = "bb00000000000000000000000000000000000000000000000000000000000000";

const MergeCase kCases[] = {
    {"IdenticalRepeatsAreOne",
     "<f name='a.pk3' localpath='quorv/' crc='7' size='3'/><f crc='7' size='3'/><f crc=' 7 ' size='3'/>", {"quorv/a.pk3"}, 2, {}},
    {"SpellingsOfOnePathAreOne",
     "<f name='a.pk3' localpath='quorv/' crc='7'/><f localpath='quorv//' crc='7'/><f localpath='./quorv/' crc='7'/>"
     "<f localpath='quorv\\' crc='7'/><f localpath='quorv/x/../' crc='7'/>",
     {"quorv/a.pk3"}, 4, {}},
    {"PathSplitElsewhereIsOne",
     "<f name='x/a.pk3' localpath='quorv/' crc='7'/><f name='a.pk3' localpath='quorv/x/' crc='7'/>",
     {"quorv/x/a.pk3"}, 1, {}},
    {"OtherFilesStayInOrder",
     "<f name='b.pk3' localpath='quorv/' crc='1'/><f name='a.pk3' crc='2'/><f name='b.pk3' crc='1'/>",
     {"quorv/b.pk3", "quorv/a.pk3"}, 1, {}},
    {"OtherCrcConflicts",
     "<f name='a.pk3' localpath='quorv/' crc='7'/><f name='b.pk3' crc='1'/><f name='a.pk3' localpath='quorv//' crc='8'/>",
     {"quorv/a.pk3!", "quorv/b.pk3"}, 1, {"quorv/a.pk3"}},
    {"OtherSizeConflicts", "<f name='a.pk3' crc='7' size='3'/><f name='a.pk3' crc='7' size='4'/>",
     {"a.pk3!"}, 1, {"a.pk3"}},
    {"SizeAgainstNoneConflicts", "<f name='a.pk3' crc='7' size='3'/><f name='a.pk3' crc='7'/>",
     {"a.pk3!"}, 1, {"a.pk3"}},
    {"OtherSha256Conflicts",
     ("<f name='a.pk3' crc='7' sha256='" + kSha + "'/><f name='a.pk3' crc='7' sha256='" + kOtherSha + "'/>"),
     {"a.pk3!"}, 1, {"a.pk3"}},
    {"Sha256InAnyCaseIsOne",
     ("<f name='a.pk3' crc='7' sha256='" + kSha + "'/><f name='a.pk3' crc='7' sha256='AA" + kSha.substr(2) + "'/>"),
     {"a.pk3"}, 1, {}},
    {"UnreadableAgainstReadableConflicts", "<f name='a.pk3' crc='0'/><f name='a.pk3' crc='zero'/>",
     {"a.pk3!"}, 1, {"a.pk3"}},
    {"ThirdLikeTheFirstStillConflicts",
     "<f name='a.pk3' crc='7'/><f name='a.pk3' crc='8'/><f name='a.pk3' crc='7'/><f name='a.pk3' crc='9'/>",
     {"a.pk3!"}, 3, {"a.pk3"}},
    {"BlockMapDoesNotCount",
     "<f name='a.pk3' crc='7' map='a.map' mapsize='40'/><f name='a.pk3' crc='7' map='b.map' mapsize='50'/>",
     {"a.pk3"}, 1, {}},
    // Never touched anyway, so left to the path rule's own line.
    {"RefusedPathsAreLeftAlone", "<f name='x' localpath='../' crc='7'/><f crc='8'/>", {"../x", "../x"}, 0, {}},
    {"LetterCaseAsTheSystemCompares", "<f name='A.pk3' localpath='Quorv/' crc='7'/><f name='a.pk3' localpath='quorv/' crc='7'/>",
     kFoldsCase ? std::vector<std::string>{"Quorv/A.pk3"} : std::vector<std::string>{"Quorv/A.pk3", "quorv/a.pk3"},
     kFoldsCase ? 1u : 0u, {}},
};

void PrintTo(const MergeCase& row, std::ostream* out)
{
    *out << row.name;
}

class MergeDuplicateEntriesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeDuplicateEntriesTest, LeavesOneEntryAFile)
{
    const MergeCase& row = GetParam();
    FileList list;
    ASSERT_TRUE(list.Parse(
        ("<document><update><mirrors/><files>" + row.files + "</files></update></document>\n").c_str(),
        nullptr));
    const MergedEntries merged = MergeDuplicateEntries(list.files, "/inst", "/usr/bin/QuorvUpdater");
    std::vector<std::string> kept;
    for (const FileEntry& entry : list.files) {
        kept.push_back(entry.localpath + entry.name + (entry.conflicting ? "!" : ""));
        // Whatever judges a file by its checks passes a conflicting one by.
        EXPECT_EQ(entry.conflicting, entry.unreadable && *entry.unreadable == ConflictReason());
    }
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(merged.repeats, row.repeats);
    EXPECT_EQ(merged.conflicting, row.conflicting);
}

INSTANTIATE_TEST_SUITE_P(Rows, MergeDuplicateEntriesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The first entry's own fields stay: its name (where it is fetched from) and its map.
TEST(MergeDuplicateEntries, KeepsTheFirstEntry)
{
    FileList list;
    ASSERT_TRUE(list.Parse("<document><update><mirrors/><files><f name='x/a.pk3' localpath='q/' crc='7' map='one'/>"
                           "<f name='a.pk3' localpath='q/x/' crc='7' map='two'/></files></update></document>\n",
                           nullptr));
    MergeDuplicateEntries(list.files, "/inst", "");
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files.front().name, "x/a.pk3");
    ASSERT_TRUE(list.files.front().map);
    EXPECT_EQ(list.files.front().map->name, "one");
}

} // namespace
