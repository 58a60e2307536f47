// A leftover at the temporary name is continued only when it is a plain file of this
// user with no other name: a link planted there, whose target holds the start of the
// download and so would pass every check, is removed and the file outside stays as it
// was. Run as root too (as CI is), where no permission bit stands in for the rule.
#include <string>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ReplacementFile.h"
#include "TempDir.h"

namespace {

constexpr const char* kContent = "new content of a";
constexpr size_t kPrefix = 8;
constexpr uid_t kNobody = 65534;

enum class Planted { OurLeftover, Symlink, HardLink, LinkToNothing, OtherUsersFile };

} // namespace

TEST(ReplacementFileLeftoverTest, OnlyAPlainFileOfOursIsContinued)
{
    const std::string content = kContent, prefix = content.substr(0, kPrefix);
    struct Case {
        const char* name;
        Planted planted;
        bool continued;
    } const cases[] = {
        {"our own leftover", Planted::OurLeftover, true},
        {"a link to a file holding the start", Planted::Symlink, false},
        {"a second name of a file holding the start", Planted::HardLink, false},
        {"a link to nothing", Planted::LinkToNothing, false},
        {"another user's file", Planted::OtherUsersFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir install, outside;
        install.Write("a.bin", "old");
        outside.Write("victim", prefix);
        const std::string temporary = install / ReplacementFile::TemporaryPathFor("a.bin");
        switch (c.planted) {
        case Planted::OurLeftover:
            install.Write(ReplacementFile::TemporaryPathFor("a.bin"), prefix);
            break;
        case Planted::Symlink:
            ASSERT_EQ(symlink((outside / "victim").c_str(), temporary.c_str()), 0);
            break;
        case Planted::HardLink:
            ASSERT_EQ(link((outside / "victim").c_str(), temporary.c_str()), 0);
            break;
        case Planted::LinkToNothing:
            ASSERT_EQ(symlink((outside / "absent").c_str(), temporary.c_str()), 0);
            break;
        case Planted::OtherUsersFile:
            if (geteuid() != 0)
                continue; // only root can give a file away
            install.Write(ReplacementFile::TemporaryPathFor("a.bin"), prefix);
            if (chown(temporary.c_str(), kNobody, kNobody) != 0) {
                // The root of a user namespace (unshare -r) has no other user to give it to.
                ASSERT_EQ(errno, EINVAL);
                continue;
            }
            break;
        }
        ReplacementFile file(install / "a.bin", "a.bin");
        std::string error;
        ASSERT_TRUE(file.Open(true, error)) << error;
        EXPECT_EQ(file.LeftoverBytes(), c.continued ? kPrefix : 0u);
        const size_t from = static_cast<size_t>(file.LeftoverBytes());
        ASSERT_TRUE(file.Write(content.data() + from, content.size() - from));
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(outside.Read("victim"), prefix);
        EXPECT_FALSE(outside.Exists("absent"));
        struct stat info {};
        ASSERT_EQ(lstat((install / "a.bin").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(install.Read("a.bin"), content);
    }
}
