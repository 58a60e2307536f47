#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileList.h"

namespace {

std::vector<std::string> Vec(const std::list<std::string>& list)
{
    return {list.begin(), list.end()};
}

// Wraps a "files" body in the smallest manifest that parses.
std::string WithFiles(const std::string& files)
{
    return "<document><update><mirrors/><files>" + files + "</files></update></document>\n";
}

struct ParseResult {
    bool ok;
    std::string out;
};

ParseResult ParseCapturing(FileList& list, const std::string& text)
{
    testing::internal::CaptureStdout();
    const bool ok = list.Parse(text.c_str());
    return {ok, testing::internal::GetCapturedStdout()};
}

} // namespace

TEST(ParseCrcText, ConvertsWithWrapAround)
{
    struct Case {
        const char* text;
        uint32_t crc;
    } const cases[] = {
        {"3421780262", 0xCBF43926u}, {"-873187034", 0xCBF43926u}, {"+17", 17u},
        {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0u},          {"4294967297", 1u},
        {" 42", 42u},                {"12abc", 12u},              {"0x1A", 0u},
        {"abc", 0u},                 {"", 0u},                    {"\t\n-1", 0xFFFFFFFFu},
        {"- 5", 0u},                 {"99999999999999999999", 0x630fffffu},
    };
    for (const Case& c : cases) {
        FileList list;
        const auto result = ParseCapturing(list, WithFiles("<f name=\"a\" crc=\"" + std::string(c.text) + "\"/>"));
        ASSERT_TRUE(result.ok) << c.text;
        EXPECT_EQ(list.files.front().crc, c.crc) << '"' << c.text << '"';
    }
}

// The size attribute, where present and plain decimal; like crc it does not repeat.
TEST(ParseSizeText, PlainDecimalOrNone)
{
    struct Case {
        const char* attribute; // nullptr: none
        std::optional<uint64_t> size;
    } const cases[] = {
        {"16", 16u}, {"0", 0u}, {" 7 ", 7u}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", {}},
        {"-1", {}},  {"12abc", {}}, {"0x10", {}}, {"", {}}, {nullptr, {}},
    };
    for (const Case& c : cases) {
        FileList list;
        const std::string size = c.attribute != nullptr ? " size=\"" + std::string(c.attribute) + "\"" : "";
        ASSERT_TRUE(ParseCapturing(list, WithFiles("<f name=\"a\" size=\"3\"/><f name=\"b\"" + size + "/>")).ok);
        EXPECT_EQ(list.files.front().size, std::optional<uint64_t>(3u));
        EXPECT_EQ(list.files.back().size, c.size) << (c.attribute != nullptr ? c.attribute : "(none)");
    }
}

// The sha256 attribute is compared in lower case without blanks around it; like crc it
// does not repeat, so a file without one is not held to another file's digest.
TEST(ParseSha256Text, LowerCaseAndNoRepeat)
{
    struct Case {
        const char* attribute; // nullptr: none
        const char* sha256;
    } const cases[] = {
        {"ABCdef01", "abcdef01"}, {" \tab12\n", "ab12"}, {"", ""}, {nullptr, ""},
    };
    for (const Case& c : cases) {
        FileList list;
        const std::string sha256 = c.attribute != nullptr ? " sha256=\"" + std::string(c.attribute) + "\"" : "";
        ASSERT_TRUE(ParseCapturing(list, WithFiles("<f name=\"a\" sha256=\"ff\"/><f name=\"b\"" + sha256 + "/>")).ok);
        EXPECT_EQ(list.files.front().sha256, "ff");
        EXPECT_EQ(list.files.back().sha256, c.sha256) << (c.attribute != nullptr ? c.attribute : "(none)");
    }
}

TEST(FileListParse, ReadsAWholeManifestAndPrintsSummary)
{
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- release -->\n"
        "<document>\n <update version=\"1.2 beta\">\n"
        "  <files><file name=\"a.pk3\" crc=\"3421780262\" localpath=\"quorv\\\"/>\n"
        "   <!-- a comment --> stray text <other name=\"b.cfg\" crc=\"5\"/></files>\n"
        "  <changelog>Fixed the\n    lobby   crash</changelog>\n"
        "  <notes>Back up &amp; enjoy</notes>\n"
        "  <changelog></changelog>\n"
        "  <changelog>Second <b>bold</b></changelog>\n"
        "  <notes><em>x</em>rest</notes>\n"
        "  <notes><!--hidden--></notes>\n"
        "  <mirrors><m url=\"http://one/\"/><m/><x url=\"ftp://two/\"/></mirrors>\n"
        "  <mirrors><m url=\"http://ignored/\"/></mirrors>\n"
        "  <files><file name=\"ignored\"/></files>\n"
        " </update>\n <update version=\"ignored\"/>\n</document>\n";
    FileList list;
    const auto result = ParseCapturing(list, text);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, "Found 2 files \nFound 3 mirrors. \n");
    EXPECT_EQ(list.version, "1.2 beta");
    EXPECT_EQ(Vec(list.changelog), (std::vector<std::string>{"Fixed the lobby crash", "Second"}));
    EXPECT_EQ(Vec(list.notes), (std::vector<std::string>{"Back up & enjoy", "em", "hidden"}));
    EXPECT_EQ(Vec(list.mirrors), (std::vector<std::string>{"http://one/", "http://one/", "ftp://two/"}));
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files.front().name, "a.pk3");
    EXPECT_EQ(list.files.front().localpath, "quorv\\");
    EXPECT_EQ(list.files.front().crc, 0xCBF43926u);
    // The second file repeats localpath but not crc; its own crc applies.
    EXPECT_EQ(list.files.back().name, "b.cfg");
    EXPECT_EQ(list.files.back().localpath, "quorv\\");
    EXPECT_EQ(list.files.back().crc, 5u);
}

TEST(FileListParse, MissingAttributesRepeatExceptCrc)
{
    FileList list;
    const auto result = ParseCapturing(list, WithFiles("<f name=\"a\" crc=\"9\" localpath=\"d/\"/><f/><f name=\"c\" localpath=\"\"/>"));
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(list.files.size(), 3u);
    auto it = list.files.begin();
    EXPECT_EQ(std::next(it)->name, "a");
    EXPECT_EQ(std::next(it)->localpath, "d/");
    EXPECT_EQ(std::next(it)->crc, 0u);
    EXPECT_EQ(list.files.back().name, "c");
    EXPECT_EQ(list.files.back().localpath, "");

    FileList mirrors;
    ASSERT_TRUE(ParseCapturing(mirrors, "<document><update><mirrors><m/><m url=\"u\"/></mirrors><files/></update></document>\n").ok);
    EXPECT_EQ(Vec(mirrors.mirrors), (std::vector<std::string>{"", "u"}));
}

TEST(FileListParse, EmptyFilesAndNoVersionStillSucceed)
{
    FileList list;
    const auto result = ParseCapturing(list, "<document><update><mirrors/><files><!-- none --></files></update></document>\n");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.out, "Found 0 files \nFound 0 mirrors. \n");
    EXPECT_EQ(list.version, "");
}

// A good text ending exactly at its last closing tag is accepted like one with a
// trailing line break.
TEST(FileListParse, AcceptsTextEndingAtLastTag)
{
    const std::string body = "<document><update version=\"7\"><mirrors/><files><f name=\"a\"/></files></update></document>";
    for (const std::string& text : {body, body + "\n", body + "  \r\n"}) {
        FileList list;
        const auto result = ParseCapturing(list, text);
        EXPECT_TRUE(result.ok) << text;
        EXPECT_EQ(list.version, "7");
        EXPECT_EQ(list.files.size(), 1u);
    }
}

// What each failure leaves behind: the fields read before the missing element.
TEST(FileListParse, FailuresWriteNothingAndLeaveEarlierFields)
{
    struct Case {
        const char* name;
        std::string text;
        const char* version;
        size_t changelog, mirrors;
    } const cases[] = {
        {"empty", "", "", 0, 0},
        {"not well-formed", "<document><update version=\"1\"><mirrors></update></document>", "", 0, 0},
        {"cut short", "<document><update version=\"1\"><mirrors/><files>", "", 0, 0},
        {"wrong case", "<Document><update version=\"1\"><mirrors/><files/></update></Document>\n", "", 0, 0},
        {"no update", "<document><Update version=\"1\"><mirrors/><files/></Update></document>\n", "", 0, 0},
        {"no mirrors", "<document><update version=\"1\"><changelog>c</changelog><files/></update></document>\n", "1", 1, 0},
        {"no files", "<document><update version=\"1\"><changelog>c</changelog><mirrors><m url=\"x\"/></mirrors></update></document>\n", "1", 1, 1},
        {"second root only", "<other/><document2/>", "", 0, 0},
    };
    for (const Case& c : cases) {
        FileList list;
        const auto result = ParseCapturing(list, c.text);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(list.version, c.version) << c.name;
        EXPECT_EQ(list.changelog.size(), c.changelog) << c.name;
        EXPECT_EQ(list.mirrors.size(), c.mirrors) << c.name;
        EXPECT_TRUE(list.files.empty()) << c.name;
    }
}

TEST(FileListParse, SecondParseOnlyAppends)
{
    FileList list;
    const std::string text = "<document><update version=\"1\"><mirrors><m url=\"u\"/></mirrors><files><f name=\"a\"/></files></update></document>\n";
    ASSERT_TRUE(ParseCapturing(list, text).ok);
    ASSERT_TRUE(ParseCapturing(list, "<document><update><mirrors/><files/></update></document>\n").ok);
    EXPECT_EQ(list.version, "1");
    EXPECT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.mirrors.size(), 1u);
}

// keepdropped on "update": any value but "no" keeps the files a release dropped, an
// empty one too; without the attribute they go.
TEST(FileListParse, KeepDroppedByAnyValueButNo)
{
    struct Case {
        const char* attribute; // nullptr: none
        bool keeps;
    } const cases[] = {
        {nullptr, false}, {"no", false}, {"yes", true}, {"", true}, {"NO", true}, {"0", true}, {" no", true},
    };
    for (const Case& c : cases) {
        FileList list;
        const std::string keep =
            c.attribute != nullptr ? " keepdropped=\"" + std::string(c.attribute) + "\"" : std::string();
        ASSERT_TRUE(ParseCapturing(list, "<document><update" + keep + "><mirrors/><files/></update></document>\n").ok);
        EXPECT_EQ(list.KeepsDroppedFiles(), c.keeps) << (c.attribute != nullptr ? c.attribute : "(none)");
    }
}

// A block map is named with its size and SHA-256 on its own entry; like crc it does
// not repeat, and a size that is no number leaves the map unusable, never the entry.
TEST(FileListParse, BlockMapAttributesDoNotRepeat)
{
    FileList list;
    ASSERT_TRUE(ParseCapturing(list, WithFiles("<f name=\"a\" crc=\"1\" map=\"a.quorv-map\" mapsize=\"40\" "
                                               "mapsha256=\" AB \"/><f name=\"b\"/>"
                                               "<f name=\"c\" map=\"c.quorv-map\" mapsize=\"x\"/>"))
                    .ok);
    const FileEntry& a = list.files.front();
    ASSERT_TRUE(a.map);
    EXPECT_EQ(a.map->name, "a.quorv-map");
    EXPECT_EQ(a.map->size, std::optional<uint64_t>(40));
    EXPECT_EQ(a.map->sha256, "ab");
    EXPECT_FALSE(std::next(list.files.begin())->map) << "a map was repeated onto the next entry";
    const FileEntry& c = list.files.back();
    ASSERT_TRUE(c.map);
    EXPECT_FALSE(c.map->size);
    EXPECT_FALSE(c.unreadable) << "a map's size made the entry unreadable";
}

// A mirror's weight: a whole number up to the largest, on its own element (it does not
// repeat onto an element without one); the weights a run spreads by, and what cannot
// be read, which never refuses the manifest or changes its mirrors.
TEST(FileListParse, MirrorWeights)
{
    struct Case {
        const char* name;
        const char* mirrors; // the elements inside "mirrors"
        std::vector<uint32_t> weights;
        std::vector<std::string> unreadable; // the texts kept, in mirror order
    } const cases[] = {
        {"none: manifest order", "<m url=\"a\"/><m url=\"b\"/>", {}, {}},
        {"equal", "<m url=\"a\" weight=\"1\"/><m url=\"b\" weight=\"1\"/><m url=\"c\" weight=\"1\"/>", {1, 1, 1}, {}},
        {"one left out counts 1", "<m url=\"a\" weight=\"3\"/><m url=\"b\"/>", {3, 1}, {}},
        {"no repeat without url", "<m url=\"a\" weight=\"3\"/><m/>", {3, 1}, {}},
        {"zero: fall-over only", "<m url=\"a\" weight=\"0\"/><m url=\"b\" weight=\"2\"/>", {0, 2}, {}},
        {"all zero: manifest order", "<m url=\"a\" weight=\"0\"/><m url=\"b\" weight=\"0\"/>", {}, {}},
        {"blanks and the largest", "<m url=\"a\" weight=\" 4 \"/><m url=\"b\" weight=\"1000\"/>", {4, 1000}, {}},
        {"past the largest", "<m url=\"a\" weight=\"1001\"/><m url=\"b\" weight=\"2\"/>", {1, 2}, {"1001"}},
        {"not whole numbers", "<m url=\"a\" weight=\"2.5\"/><m url=\"b\" weight=\"-1\"/><m url=\"c\" weight=\"0x3\"/>"
                              "<m url=\"d\" weight=\"\"/><m url=\"e\" weight=\"7\"/>",
         {1, 1, 1, 1, 7}, {"2.5", "-1", "0x3", ""}},
        {"only unreadable: manifest order", "<m url=\"a\" weight=\"abc\"/><m url=\"b\"/>", {}, {"abc"}},
    };
    for (const Case& c : cases) {
        FileList list;
        const std::string text = std::string("<document><update><mirrors>") + c.mirrors +
                                 "</mirrors><mirrors><m url=\"z\" weight=\"9\"/></mirrors><files/></update></document>\n";
        const auto result = ParseCapturing(list, text);
        ASSERT_TRUE(result.ok) << c.name;
        EXPECT_EQ(list.MirrorWeights(), c.weights) << c.name;
        EXPECT_EQ(list.mirrorWeights.size(), list.mirrors.size()) << c.name;
        std::vector<std::string> unreadable;
        for (const MirrorWeight& weight : list.mirrorWeights) {
            if (weight.unreadable)
                unreadable.push_back(*weight.unreadable);
        }
        EXPECT_EQ(unreadable, c.unreadable) << c.name;
    }
}
