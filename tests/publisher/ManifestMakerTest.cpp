#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CrcOf.h"
#include "FileList.h"
#include "ManifestDiff.h"
#include "ManifestMaker.h"
#include "ReleaseTree.h"
#include "TempDir.h"

namespace {

// A file's bytes, different for each index.
std::string Content(size_t index, size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + index * 7 + i / 5) & 0xFF);
    return content;
}

const std::vector<ReleaseFile> kFiles = {
    {"quorv/a #1 caf\xc3\xa9.txt", "", 5},
    {"quorv/maps/glacier.bsp", "", 3000},
    {"quorv/odd & dir/x'y<z>.bin", "", 0},
    {"top.cfg", "", 12},
};
const std::vector<uint32_t> kCrcs = {0, 4294967295u, 1234567, 42};
const std::vector<std::string> kSha256s = {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c'),
                                           std::string(64, 'd')};
const std::vector<BlockMapFile> kMaps = {{}, {std::string(100, 'm'), std::string(64, 'e')}, {}, {}};

ManifestContent Signed()
{
    ManifestContent content;
    content.version = "2 \"beta\"";
    content.changelog = {"New & shiny <b> 'x'", "", "tab\tand\x01"};
    content.notes = {"caf\xc3\xa9 \xe2\x80\x94 notes"};
    content.mirrors = {"http://a.example/q?x=1&y=2", "ftp://b.example/quorv/"};
    content.sequence = "7";
    content.expires = "2027-01-01T00:00:00Z";
    content.keepDropped = true;
    return content;
}

ManifestContent Flat()
{
    ManifestContent content;
    content.version = "3";
    content.mirrors = {"http://flat.example/"};
    content.flat = true;
    return content;
}

// The bytes TinyXML's printer gave these manifests when make built them as a document.
struct LayoutCase {
    const char* name;
    ManifestContent content;
    bool withSha256AndMaps;
    const char* text;
};

const LayoutCase kLayoutCases[] = {
    {"SignedWithMaps", Signed(), true,
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
     "<document>\n"
     "  <update version='2 &quot;beta&quot;' sequence=\"7\" expires=\"2027-01-01T00:00:00Z\" keepdropped=\"yes\">\n"
     "    <changelog>New &amp; shiny &lt;b&gt; &apos;x&apos;</changelog>\n"
     "    <changelog></changelog>\n"
     "    <changelog>tab&#x09;and&#x01;</changelog>\n"
     "    <notes>caf\xc3\xa9 \xe2\x80\x94 notes</notes>\n"
     "    <mirrors>\n"
     "      <mirror url=\"http://a.example/q?x=1&amp;y=2\" />\n"
     "      <mirror url=\"ftp://b.example/quorv/\" />\n"
     "    </mirrors>\n"
     "    <files>\n"
     "      <file name=\"quorv/a #1 caf\xc3\xa9.txt\" localpath=\"\" crc=\"0\" size=\"5\" "
     "sha256=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" />\n"
     "      <file name=\"quorv/maps/glacier.bsp\" localpath=\"\" crc=\"4294967295\" size=\"3000\" "
     "sha256=\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\" "
     "map=\"quorv/maps/glacier.bsp.quorv-map\" mapsize=\"100\" "
     "mapsha256=\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\" />\n"
     "      <file name=\"quorv/odd &amp; dir/x&apos;y&lt;z&gt;.bin\" localpath=\"\" crc=\"1234567\" size=\"0\" "
     "sha256=\"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\" />\n"
     "      <file name=\"top.cfg\" localpath=\"\" crc=\"42\" size=\"12\" "
     "sha256=\"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\" />\n"
     "    </files>\n"
     "  </update>\n"
     "</document>\n"},
    {"Flat", Flat(), false,
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
     "<document>\n"
     "  <update version=\"3\">\n"
     "    <mirrors>\n"
     "      <mirror url=\"http://flat.example/\" />\n"
     "    </mirrors>\n"
     "    <files>\n"
     "      <file name=\"a #1 caf\xc3\xa9.txt\" localpath=\"quorv\\\" crc=\"0\" size=\"5\" />\n"
     "      <file name=\"glacier.bsp\" localpath=\"quorv\\maps\\\" crc=\"4294967295\" size=\"3000\" />\n"
     "      <file name=\"x&apos;y&lt;z&gt;.bin\" localpath=\"quorv\\odd &amp; dir\\\" crc=\"1234567\" size=\"0\" />\n"
     "      <file name=\"top.cfg\" localpath=\"\" crc=\"42\" size=\"12\" />\n"
     "    </files>\n"
     "  </update>\n"
     "</document>\n"},
};

void PrintTo(const LayoutCase& row, std::ostream* out)
{
    *out << row.name;
}

class ManifestLayout : public testing::TestWithParam<LayoutCase> {};

} // namespace

TEST_P(ManifestLayout, IsTheBytesTinyXmlPrinted)
{
    const LayoutCase& row = GetParam();
    std::string text, error;
    ASSERT_TRUE(ManifestText(row.content, kFiles, kCrcs, row.withSha256AndMaps ? &kSha256s : nullptr, text, error,
                             row.withSha256AndMaps ? &kMaps : nullptr))
        << error;
    EXPECT_EQ(text, row.text);
}

INSTANTIATE_TEST_SUITE_P(Manifests, ManifestLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Every name an updater reads back is the file's own, also one that looks like an
// entity or a character reference.
TEST(ManifestText, NamesReadBackAsThemselves)
{
    const std::vector<std::string> names = {
        "plain.pk3",     "a & b.cfg",        "&amp;.txt",    "&#x41;.txt", "&#65;.txt", "x&#x41",
        "<tag>.txt",     "it's \"quoted\"", "caf\xc3\xa9", "&",          "&#x",       "trailing&",
    };
    std::vector<ReleaseFile> files;
    for (const std::string& name : names)
        files.push_back({name, "", 1});
    ManifestContent content;
    content.version = "1";
    content.mirrors = {"http://mirror.example/"};
    std::string text, error;
    ASSERT_TRUE(ManifestText(content, files, std::vector<uint32_t>(files.size(), 7), nullptr, text, error));
    FileList list;
    ASSERT_TRUE(list.Parse(text.c_str(), nullptr)) << text;
    std::vector<std::string> read;
    for (const FileEntry& entry : list.files)
        read.push_back(entry.name);
    EXPECT_EQ(read, names) << text;
}

namespace {

// A release of many files of sizes around the read buffer's edges, a few with block
// maps, so that the threads finish them in another order than the list's.
class ReleaseFolder : public testing::Test {
protected:
    static constexpr size_t kFileCount = 300;
    static constexpr uint64_t kMapThreshold = 200000;

    void SetUp() override
    {
        const size_t sizes[] = {0, 1, 4096, 262143, 262144, 262145, 700000, 17, 65536, 3};
        m_dir.MakeDir("quorv");
        m_dir.MakeDir("quorv/maps");
        for (size_t i = 0; i < kFileCount; ++i) {
            const std::string name = (i % 3 == 0 ? "quorv/maps/m" : i % 3 == 1 ? "quorv/p" : "t") + std::to_string(i);
            m_dir.Write(name, Content(i, sizes[i % std::size(sizes)]));
        }
    }

    std::vector<ReleaseFile> Scan() const
    {
        std::vector<ReleaseFile> files;
        std::string error;
        EXPECT_TRUE(ScanRelease(m_dir.Path(), {}, {}, files, error)) << error;
        return files;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(ReleaseFolder, ManifestIsTheSameHoweverManyThreadsReadIt)
{
    ManifestContent content;
    content.version = "1";
    content.mirrors = {"http://mirror.example/"};
    std::string first;
    for (const unsigned threads : {1u, 2u, 3u, 4u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<ReleaseFile> files = Scan();
        ASSERT_EQ(files.size(), kFileCount);
        std::vector<uint32_t> crcs;
        std::vector<std::string> sha256s;
        std::vector<BlockMapFile> maps;
        std::string error, text;
        ASSERT_TRUE(ChecksumFiles(files, crcs, &sha256s, error, &maps, kMapThreshold, threads)) << error;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string bytes = m_dir.Read(files[i].relative);
            ASSERT_EQ(crcs[i], CrcOf(bytes)) << files[i].relative;
            ASSERT_EQ(files[i].size, bytes.size()) << files[i].relative;
            ASSERT_EQ(maps[i].bytes.empty(), bytes.size() < kMapThreshold) << files[i].relative;
        }
        ASSERT_TRUE(ManifestText(content, files, crcs, &sha256s, text, error, &maps)) << error;
        if (first.empty())
            first = text;
        EXPECT_EQ(text, first);
    }
}

// However the threads meet them, the file named is the first unreadable one in the
// list's order, and nothing else is said.
TEST_F(ReleaseFolder, FirstUnreadableFileInTheListIsNamed)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<ReleaseFile> files = Scan();
        ASSERT_EQ(files.size(), kFileCount);
        // Gone after the walk, as a file deleted meanwhile is: a folder in one's place, another removed.
        const ReleaseFile early = files[kFileCount / 5], late = files[kFileCount - 3];
        std::filesystem::remove(late.path);
        std::filesystem::remove(early.path);
        std::filesystem::create_directory(early.path);
        std::vector<uint32_t> crcs;
        std::string error;
        EXPECT_FALSE(ChecksumFiles(files, crcs, nullptr, error, nullptr, 0, threads));
        EXPECT_EQ(error, early.relative + ": cannot be read");
        std::filesystem::remove(early.path);
        m_dir.Write(early.relative, "back");
        m_dir.Write(late.relative, "back");
    }
}

namespace {

// What make says against the manifest it replaces: a row is the old manifest's entries
// and the new release's files, each "path crc size".
struct ChangesCase {
    const char* name;
    std::vector<const char*> oldEntries; // "localpath|name|crc|size"
    std::vector<ReleaseFile> files;      // sorted, as the walk gives them
    std::vector<uint32_t> crcs;
    const char* said;
};

const ChangesCase kChangesCases[] = {
    {"NothingChanged", {"quorv\\|a.pk3|1|10", "|b.cfg|2|20"}, {{"b.cfg", "", 20}, {"quorv/a.pk3", "", 10}}, {2, 1},
     "Against the previous manifest: 0 added, 0 changed, 0 removed; a player downloads 0 bytes.\n"},
    {"AddedChangedRemoved",
     {"|a|1|1", "|c|3|3", "|d|4|4", "|f|6|6"},
     {{"b", "", 2}, {"c", "", 30}, {"d", "", 4}, {"e", "", 5}},
     {2, 3, 44, 5},
     "Against the previous manifest: 2 added, 2 changed, 2 removed; a player downloads 41 bytes.\n"
     "  added: b\n  added: e\n  changed: c\n  changed: d\n  removed: a\n  removed: f\n"
     "Players lose the 2 files removed: their updaters delete each one they did not change (--keep-dropped keeps "
     "them).\n"},
    // Paths as the path rule reads them: a repeat in another spelling is the same file.
    {"RepeatInAnotherSpellingIsOneFile",
     {"quorv\\|a.pk3|1|10", "quorv//|a.pk3|1|10", "./|b.cfg|2|20"}, {{"b.cfg", "", 20}, {"quorv/a.pk3", "", 10}},
     {2, 1}, "Against the previous manifest: 0 added, 0 changed, 0 removed; a player downloads 0 bytes.\n"},
    // Two entries of one path with other checks: players' updaters refused it, so it
    // comes now whatever it holds; "a/b" sorts after "a-c".
    {"ConflictingEntriesCountAsChanged",
     {"a\\|b|9|9", "|a-c|5|5", "a\\|b|1|1"},
     {{"a-c", "", 5}, {"a/b", "", 9}},
     {5, 9},
     "Against the previous manifest: 0 added, 1 changed, 0 removed; a player downloads 9 bytes.\n"
     "  changed: a/b\n"},
    // A file renamed or moved costs nothing: the updater takes it from its old copy.
    {"RenamedAndMoved", {"|old.pk3|7|76000", "maps\\|v1.bsp|8|500", "|gone|9|9"},
     {{"new.pk3", "", 76000}, {"v2/v1.bsp", "", 500}, {"x", "", 9}}, {7, 8, 10},
     "Against the previous manifest: 3 added, 0 changed, 3 removed; a player downloads 9 bytes (2 files moved or "
     "renamed, taken from the old copy).\n"
     "  added: new.pk3\n  added: v2/v1.bsp\n  added: x\n  removed: gone\n  removed: maps/v1.bsp\n  removed: old.pk3\n"
     "Players lose the 3 files removed: their updaters delete each one they did not change (--keep-dropped keeps "
     "them).\n"},
    {"AllNew", {"|z|1|1"}, {{"a", "", 3}}, {3},
     "Against the previous manifest: 1 added, 0 changed, 1 removed; a player downloads 3 bytes.\n"
     "  added: a\n  removed: z\n"
     "Players lose the file removed: their updaters delete each one they did not change (--keep-dropped keeps "
     "them).\n"},
};

void PrintTo(const ChangesCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReplacedManifestChanges : public testing::TestWithParam<ChangesCase> {};

} // namespace

TEST_P(ReplacedManifestChanges, SaysWhatAPlayerGetsAndLoses)
{
    const ChangesCase& row = GetParam();
    std::string old = "<document><update version=\"1\"><mirrors><mirror url=\"http://m.example/\"/></mirrors><files>";
    for (const std::string entry : row.oldEntries) {
        const size_t a = entry.find('|'), b = entry.find('|', a + 1), c = entry.find('|', b + 1);
        old += "<file localpath=\"" + entry.substr(0, a) + "\" name=\"" + entry.substr(a + 1, b - a - 1) +
               "\" crc=\"" + entry.substr(b + 1, c - b - 1) + "\" size=\"" + entry.substr(c + 1) + "\"/>";
    }
    old += "</files></update></document>";
    ReplacedManifest before;
    ASSERT_TRUE(ReadReplacedManifest(old, before));
    std::ostringstream said;
    DescribeChanges(before, row.files, row.crcs, false, said);
    EXPECT_EQ(said.str(), row.said);
}

INSTANTIATE_TEST_SUITE_P(Releases, ReplacedManifestChanges, testing::ValuesIn(kChangesCases),
                         [](const testing::TestParamInfo<ChangesCase>& info) { return std::string(info.param.name); });

namespace {

// A path of the manifest before that the new release turns from a file into a folder or
// back: a row is the old entries ("localpath|name"), the new release's files and the
// paths make warns of, each with the file that shows it ("path<below").
struct SwapCase {
    const char* name;
    std::vector<const char*> oldEntries;
    std::vector<ReleaseFile> files;
    std::vector<std::string> fileToFolder, folderToFile;
};

const SwapCase kSwapCases[] = {
    {"FileBecomesFolder", {"quorv\\|textures", "quorv\\|a.pk3"}, {{"quorv/a.pk3"}, {"quorv/textures/a.tga"}},
     {"quorv/textures<quorv/textures/a.tga"}, {}},
    {"FolderBecomesFile", {"quorv\\maps\\|x.bsp", "quorv\\maps\\|y.bsp"}, {{"quorv/maps"}}, {},
     {"quorv/maps<quorv/maps/x.bsp"}},
    {"FileBecomesDeepFolder", {"|a"}, {{"a/b/c"}, {"a/b/d"}}, {"a<a/b/c"}, {}},
    {"OldPathInAnotherSpelling", {".\\quorv//|textures"}, {{"quorv/textures/a.tga"}},
     {"quorv/textures<quorv/textures/a.tga"}, {}},
    {"NeighboursAreNoSwap", {"|a/b", "|ab"}, {{"a/c"}, {"ab.d/e"}, {"b/ab"}}, {}, {}},
    {"NothingBefore", {}, {{"a/b"}}, {}, {}},
};

void PrintTo(const SwapCase& row, std::ostream* out)
{
    *out << row.name;
}

class FileFolderSwapsTest : public testing::TestWithParam<SwapCase> {};

} // namespace

TEST_P(FileFolderSwapsTest, WarnsOfEachPathTurned)
{
    const SwapCase& row = GetParam();
    std::string old = "<document><update version=\"1\"><mirrors/><files>";
    for (const std::string entry : row.oldEntries) {
        const size_t bar = entry.find('|');
        old += "<file localpath=\"" + entry.substr(0, bar) + "\" name=\"" + entry.substr(bar + 1) + "\" crc=\"1\"/>";
    }
    old += "</files></update></document>";
    ReplacedManifest before;
    ASSERT_TRUE(ReadReplacedManifest(old, before));
    std::vector<std::string> wanted;
    for (const std::string& swap : row.fileToFolder) {
        const std::string path = swap.substr(0, swap.find('<')), below = swap.substr(swap.find('<') + 1);
        wanted.push_back(path + " was a file in the previous manifest and is a folder now (" + below +
                         "): players' updaters have to remove the old file " + path +
                         " before they can install the files in it.");
    }
    for (const std::string& swap : row.folderToFile) {
        const std::string path = swap.substr(0, swap.find('<')), below = swap.substr(swap.find('<') + 1);
        wanted.push_back(path + " was a folder in the previous manifest (" + below +
                         ") and is a file now: players' updaters have to remove the old folder " + path +
                         " before they can install the file.");
    }
    EXPECT_EQ(FileFolderSwaps(before, row.files), wanted);
}

INSTANTIATE_TEST_SUITE_P(Releases, FileFolderSwapsTest, testing::ValuesIn(kSwapCases),
                         [](const testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST(ReplacedManifest, TextThatIsNoManifestIsRefused)
{
    ReplacedManifest before;
    EXPECT_FALSE(ReadReplacedManifest("<document><update", before));
}
