#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Crc32.h"
#include "DialogSession.h"
#include "Environment.h"
#include "GameStandIn.h"
#include "LocalPath.h"
#include "LocalServers.h"
#include "TempDir.h"

namespace {

// The variable that names this user's settings folder, and the program's folder in it.
#ifdef _WIN32
constexpr const char* kSettingsVariable = "APPDATA";
constexpr const char* kProgramSettings = "QuorvUpdater";
#else
constexpr const char* kSettingsVariable = "XDG_CONFIG_HOME";
constexpr const char* kProgramSettings = "quorv-updater";
#endif
constexpr const char* kChosenLine = "The game folder to update: ";
constexpr const char* kNoFolderChosen =
    "No game folder was chosen, so nothing is downloaded. Update asks again.";

std::string Generic(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The player of one test: a settings folder of the test's own (config/ in dir), and the
// player's side of the chooser, which counts each question and answers it with the
// folder given, or cancels it.
class Player {
public:
    explicit Player(const TempDir& dir) : m_dir(dir)
    {
        if (const char* previous = std::getenv(kSettingsVariable))
            m_previousSettings = previous;
        dir.MakeDir("config");
        SetEnvironment(kSettingsVariable, dir / "config");
        AnswerFolderChoosers([this](const std::string&, std::string& folder) {
            ++m_questions;
            if (!m_answer)
                return false;
            folder = *m_answer;
            return true;
        });
    }
    ~Player()
    {
        AnswerFolderChoosers({});
        if (m_previousSettings)
            SetEnvironment(kSettingsVariable, *m_previousSettings);
        else
            ClearEnvironment(kSettingsVariable);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void Chooses(const std::string& folder) { m_answer = folder; }
    void Cancels() { m_answer.reset(); }
    int Questions() const { return m_questions; }
    std::string RememberedFile() const { return "config/" + std::string(kProgramSettings) + "/game-folder"; }
    void Remembers(const std::string& folder) const
    {
        m_dir.MakeDir("config/" + std::string(kProgramSettings));
        m_dir.Write(RememberedFile(), folder + "\n");
    }

    // Opens the dialog as the window mode does, once its question is settled.
    static std::unique_ptr<DialogSession> Start()
    {
        auto session = std::make_unique<DialogSession>(DialogSession::LineListener{}, true);
        session->HandlePosted();
        return session;
    }

private:
    const TempDir& m_dir;
    std::optional<std::string> m_answer; // none: the player cancels
    int m_questions = 0;
    std::optional<std::string> m_previousSettings;
};

} // namespace

TEST(GameFolder, AskedOnlyWhereTheFolderShowsNoGame)
{
    struct Case {
        const char* name;
        const char* startIn;
        const char* record;     // our record of an earlier run, in the start folder; nullptr: none
        const char* remembered; // the player's earlier answer; nullptr: none
        int questions;
        const char* worksIn; // where the dialog then works; "game/quorv" is the player's answer
    } const cases[] = {
        {"the game in the folder", "game", nullptr, nullptr, 0, "game"},
        {"the game one folder up", "game/quorv", nullptr, nullptr, 0, "game/quorv"},
        {"the record of an earlier run", "mod", "mod/.quorv-state", nullptr, 0, "mod"},
        {"the release an earlier run installed", "mod", "mod/.quorv-release", nullptr, 0, "mod"},
        {"the game here, whatever was remembered", "game", nullptr, "other/quorv", 0, "game"},
        {"no sign of the game", "home", nullptr, nullptr, 1, "game/quorv"},
        {"an earlier answer that still shows the game", "home", nullptr, "other/quorv", 0, "other/quorv"},
        {"an earlier answer that no longer does", "home", nullptr, "gone", 1, "game/quorv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* folder : {"game/quorv", "other/quorv", "home", "mod", "gone"})
            dir.MakeDir(folder);
        WriteGame(dir, "game/Hovra.exe");
        WriteGame(dir, "other/Hovra.exe");
        if (c.record != nullptr)
            dir.Write(c.record, "sequence 1\n");
        Player player(dir);
        if (c.remembered != nullptr)
            player.Remembers(dir / c.remembered);
        player.Chooses(dir / "game/quorv");
        ScopedChdir here(dir / c.startIn);
        const auto session = Player::Start();
        EXPECT_EQ(player.Questions(), c.questions);
        EXPECT_EQ(Generic(CurrentDirectory()), dir / c.worksIn);
        if (std::string(c.startIn) == "home") {
            EXPECT_EQ(session->Lines(), (std::vector<std::string>{kChosenLine + dir / c.worksIn}));
            EXPECT_EQ(dir.Read(player.RememberedFile()), dir / c.worksIn + "\n");
        } else {
            EXPECT_EQ(session->Lines(), std::vector<std::string>{}); // as before: nothing to say
        }
    }
}

// The player's answer is kept for the next start in a folder without the game, and Play
// looks for the game from the folder chosen.
TEST(GameFolder, AnswerRememberedForTheNextStartAndPlayedFrom)
{
    TempDir dir;
    dir.MakeDir("home");
    dir.MakeDir("game/quorv");
    WriteGame(dir, "game/Hovra.exe");
    Player player(dir);
    player.Chooses(dir / "game/quorv");
    {
        ScopedChdir here(dir / "home");
        const auto first = Player::Start();
        EXPECT_EQ(player.Questions(), 1);
    }
    EXPECT_FALSE(dir.Exists("home/.quorv-state")); // nothing of ours went into the first folder
    player.Cancels(); // a question now would leave the dialog in the home folder
    ScopedChdir here(dir / "home");
    const auto second = Player::Start();
    EXPECT_EQ(player.Questions(), 1);
    EXPECT_EQ(second->Lines(), (std::vector<std::string>{kChosenLine + dir / "game/quorv"}));
    second->Click(IDC_PLAY);
    second->Result(); // Play ends the updater
    const std::string record = WaitForGameRecord(dir, "game/launched.txt");
    EXPECT_EQ(Generic(record), dir / "game" + "\n[+set]\n[fs_game]\n[quorv]\n");
}

// A cancelled chooser leaves the folder as it was: Update asks again, and cancelled
// once more it starts no run; Exit still closes the window.
TEST(GameFolder, CancelledChooserDownloadsNothing)
{
    LocalServers servers;
    servers.Remote().MakeDir("quorv");
    servers.Remote().Write("a.bin", "fresh a");
    uint32_t crc;
    Crc32Init(crc);
    Crc32Update(crc, "fresh a", 7);
    Crc32Final(crc);
    servers.Remote().Write("quorv/filelist.xml",
                           servers.Expand("<document><update version=\"5\"><mirrors><m url=\"{http}/files/\"/></mirrors>"
                                          "<files><f name=\"a.bin\" crc=\"" + std::to_string(crc) +
                                          "\"/></files></update></document>\n"));
    SetEnvironment("QUORV_MANIFEST_URL", servers.FtpUrl("/quorv/filelist.xml"));
    TempDir dir;
    dir.MakeDir("home");
    Player player(dir);
    player.Cancels();
    ScopedChdir here(dir / "home");
    const auto session = Player::Start();
    EXPECT_EQ(player.Questions(), 1);
    EXPECT_EQ(session->Lines(), (std::vector<std::string>{kNoFolderChosen}));
    session->Click(IDC_UPDATE);
    EXPECT_EQ(player.Questions(), 2);
    EXPECT_TRUE(session->WaitForRunEnd()); // had a run begun, its file would be here by now
    EXPECT_FALSE(dir.Exists("home/a.bin"));
    EXPECT_TRUE(session->UpdateEnabled());
    EXPECT_EQ(session->Lines(), (std::vector<std::string>{kNoFolderChosen, kNoFolderChosen}));
    EXPECT_FALSE(dir.Exists(player.RememberedFile()));
    session->Click(IDCANCEL);
    EXPECT_EQ(session->Result(), IDCANCEL);
    ClearEnvironment("QUORV_MANIFEST_URL");
}
