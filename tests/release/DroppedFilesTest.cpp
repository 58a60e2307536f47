// Release 1 is installed by a first run, release 2 by a second: what release 2 no
// longer lists goes, unless a player changed, replaced or linked it (or a folder on its
// way), the running program runs from it, a setting or the release keeps it, or the run
// did not bring every file in. Each row ends with the exact tree of the folder (and of
// a folder outside it that a link may point to) and what the server sent, over nginx
// and over FTP; what the check foresaw before the last run is what that run did.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "CrcOf.h"
#include "DeltaRelease.h"
#include "DigestFile.h"
#include "LocalPath.h"
#include "ReleaseRecord.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "Updater.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

// A file of a release or of the folder: its path and bytes. In a tree, a link's bytes
// are "->" and its target, a folder's are "/".
struct File {
    std::string path;
    std::string bytes;
    bool map = false; // published with a block map
    bool unsized = false; // listed with no size
    bool sha256 = false;  // listed with its SHA-256
};
using Files = std::vector<File>;

const std::string kFolder = "/";
const std::string kPak = Noise(300000, 3);
const std::string kPlayerMade = "the player's own config";
// A pak big enough for a block map, and the same pak with 1 MiB in its middle changed.
const std::string kMapsV3 = Noise(4 << 20, 5);
const std::string kMapsV4 = Spliced(kMapsV3, 1 << 20, 1 << 20, Noise(1 << 20, 6));

enum class Between {
    Nothing,
    PlayerChangesDropped, // quorv/old.pk3 gets other bytes
    LinkReplacesDropped,  // quorv/old.pk3 becomes a link to the player's file
    RecordDeleted,        // a folder that was never recorded
    PlayerAddsToFolder,   // quorv/maps/mine.cfg beside a file that is dropped
    RecordSpoiled,        // the record holds a line this program never writes
    PlayerForgesDropped,  // quorv/old.pk3 gets other bytes of the same size and CRC-32
    FolderReplacesDropped, // quorv/old.pk3 becomes an empty folder
    FolderLinkedInside,   // quorv/maps moves to quorv/maps-mine and a link takes its place
    FolderLinkedOutside,  // quorv/lnk moves out of the folder and a link takes its place
    PlayerChangesMoved,   // quorv/maps-v3.pk3 gets other bytes of the same length
    LinkReplacesMoved,    // quorv/maps-v3.pk3 becomes a link to the player's copy of it
    ProgramLoadsDropped,  // the test loads quorv/bin/helper.so, and quorv/bin/other.so is a hard link to it
    RecordNamesProgram,   // quorv/QuorvUpdater is a hard link to the running program, recorded as installed
    KilledAfterARemoval,  // quorv/maps/v1/old.pk3 gone, as a run killed after that removal leaves it
    PlayerChangesBlocker, // quorv/textures gets other bytes
};

// After release 2's run.
enum class Then {
    Nothing,
    LiftKeep, // the same release again, without the keep
};

struct DropCase {
    const char* name;
    Files first;
    Files second;
    const char* attributes; // on release 2's update element
    const char* keep;       // the player's setting to keep dropped files, "" when not given
    Between between;
    const char* missing; // a file of release 2 the mirror lacks at first: that run fails, the next one finishes
    Files tree;          // the folder at the end
    std::vector<std::string> lines; // among the last run's lines ("*" for any text)
    int removed;
    uint64_t bytes; // body bytes the server sent for the release 2 runs
    bool delta = false; // over HTTP only part of the bytes comes: bytes is then an upper bound there
    uint64_t ftpBytes = 0; // with delta: what FTP, which takes no delta, sends
    Then then = Then::Nothing;
    bool blocked = false; // release 2 cannot come in whole: its record is not written
};

const File kA1{"quorv/a.pk3", "a, release 1"};
const File kA2{"quorv/a.pk3", "a, release 2"};
const File kOld{"quorv/old.pk3", "old, in release 1 only"};
const File kNew{"quorv/new.pk3", "new in release 2"};
const File kOldUnsized{"quorv/old.pk3", "old, in release 1 only", false, true};
const File kOldSha{"quorv/old.pk3", "old, in release 1 only", false, false, true};
const std::string kForgedOld = WithCrc(std::string(kOld.bytes.size() - 4, 'X'), CrcOf(kOld.bytes));
const std::string kProgramMark = "(the running program)";
const std::string kOutsideMark = "{outside}"; // a link's target: the folder outside the installation
const File kPlayer{"quorv/player.cfg", kPlayerMade};
const std::string kRemovedOld = "Removed quorv/old.pk3: the release no longer has it.";
const std::string kChangedOld =
    "Kept quorv/old.pk3, which the release no longer has: it changed since the updater installed it.";
const File kMovedFrom{"quorv/maps-v3.pk3", kPak};
const File kMovedTo{"quorv/maps/v3.pk3", kPak};
const File kTexturesFile{"quorv/textures", "textures, a file in release 1"};
const File kTexturesInFolder{"quorv/textures/a.tga", "a.tga, in a folder in release 2"};

#ifndef _WIN32
// A module the test loads from the installation, as the program loads its window module.
std::string ModuleBytes()
{
    std::ifstream in(QUORV_TEST_MODULE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
const std::string kModule = ModuleBytes();
#endif

const DropCase kCases[] = {
    {"DroppedFileGoes", {kA1, kOld}, {kA2}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size()},
    // Its size is taken from the download that installed it.
    {"DroppedFileListedWithoutSizeGoes", {kA1, kOldUnsized}, {kA2}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size()},
    {"ChangedDroppedFileStays", {kA1, kOld}, {kA2}, "", "", Between::PlayerChangesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {"quorv/old.pk3", "OLD, IN RELEASE 1 ONLY"}},
     {"Kept quorv/old.pk3, which the release no longer has: it changed since the updater installed it."}, 0,
     kA2.bytes.size()},
#ifndef _WIN32
    {"LinkedDroppedFileStays", {kA1, kOld}, {kA2}, "", "", Between::LinkReplacesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {"quorv/old.pk3", "->player.cfg"}},
     {"Kept quorv/old.pk3, which the release no longer has: it is a link now, not the file the updater installed."},
     0, kA2.bytes.size()},
#endif
    {"FolderLeftEmptyGoes", {kA1, {"quorv/maps/v1/old.pk3", "old map"}}, {kA1}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer}, {"Removed quorv/maps/v1/old.pk3: the release no longer has it."}, 1, 0},
    {"FolderWithAPlayersFileStays", {kA1, {"quorv/maps/old.pk3", "old map"}}, {kA1}, "", "",
     Between::PlayerAddsToFolder, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/mine.cfg", kPlayerMade}},
     {"Removed quorv/maps/old.pk3: the release no longer has it."}, 1, 0},
    {"ReleaseMarkedToKeep", {kA1, kOld}, {kA2}, " keepdropped=\"yes\"", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"Kept quorv/old.pk3, which the release no longer has: the release keeps the files it no longer lists."}, 0,
     kA2.bytes.size()},
    {"PlayerKeepsDropped", {kA1, kOld}, {kA2}, "", "QUORV_KEEP_REMOVED is set", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"Kept quorv/old.pk3, which the release no longer has: QUORV_KEEP_REMOVED is set."}, 0, kA2.bytes.size()},
    {"FailedRunRemovesNothingTheNextFinishes", {kA1, kOld}, {kA2, kNew}, "", "", Between::Nothing, "quorv/new.pk3",
     {{"quorv", kFolder}, kA2, kNew, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size() + kNew.bytes.size()},
    {"FolderWithoutRecordKeepsAll", {kA1, kOld}, {kA2}, "", "", Between::RecordDeleted, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld}, {}, 0, kA2.bytes.size()},
    {"UnusableRecordRemovesNothing", {kA1, kOld}, {kA2}, "", "", Between::RecordSpoiled, "",
     {{"quorv", kFolder}, kA2, kPlayer, kOld},
     {"The release record .quorv-release in this folder cannot be used (it was not written by this updater for this "
      "folder); no file that a release dropped is removed."},
     0, kA2.bytes.size()},
    {"MovedToANewFolderFetchesNothing", {kA1, {"quorv/maps-v3.pk3", kPak}}, {kA1, {"quorv/maps/v3.pk3", kPak}}, "",
     "", Between::Nothing, "", {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/v3.pk3", kPak}},
     {"quorv/maps/v3.pk3: taken from quorv/maps-v3.pk3.", "Removed quorv/maps-v3.pk3: the release no longer has it."},
     1, 0},
    {"MovedAndKeptIsCopied", {kA1, {"quorv/maps-v3.pk3", kPak}}, {kA1, {"quorv/maps/v3.pk3", kPak}}, "",
     "QUORV_KEEP_REMOVED is set", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, {"quorv/maps/v3.pk3", kPak}, {"quorv/maps-v3.pk3", kPak}},
     {"quorv/maps/v3.pk3: taken from quorv/maps-v3.pk3.",
      "Kept quorv/maps-v3.pk3, which the release no longer has: QUORV_KEEP_REMOVED is set."},
     0, 0},
    {"RenamedPakWithAChangeIsADeltaFromItsOldName", {kA1, {"quorv/maps-v3.pk3", kMapsV3, true}},
     {kA1, {"quorv/maps-v4.pk3", kMapsV4, true}}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps-v4.pk3", kMapsV4}},
     {"quorv/maps-v4.pk3: * downloaded, * reused from quorv/maps-v3.pk3.",
      "Removed quorv/maps-v3.pk3: the release no longer has it."},
     1, (1 << 20) + (1 << 17), true, kMapsV4.size()},
    // The SHA-256 tells what size and CRC-32 cannot.
    {"ForgedDroppedFileStays", {kA1, kOldSha}, {kA2}, "", "", Between::PlayerForgesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {kOld.path, kForgedOld}},
     {kChangedOld}, 0, kA2.bytes.size()},
    {"FolderInPlaceOfDroppedStays", {kA1, kOld}, {kA2}, "", "", Between::FolderReplacesDropped, "",
     {{"quorv", kFolder}, kA2, kPlayer, {"quorv/old.pk3", kFolder}},
     {"Kept quorv/old.pk3, which the release no longer has: it is no file now."}, 0, kA2.bytes.size()},
#ifndef _WIN32
    {"DroppedThroughLinkInsideStays", {kA1, {"quorv/maps/old.bsp", "old map"}}, {kA1}, "", "",
     Between::FolderLinkedInside, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", "->maps-mine"}, {"quorv/maps-mine", kFolder},
      {"quorv/maps-mine/old.bsp", "old map"}},
     {"Kept quorv/maps/old.bsp: its folder is a link, and nothing is removed through a link."}, 0, 0},
    // Neither the file out there nor the folder it lies in goes.
    {"DroppedThroughLinkOutsideStays", {kA1, {"quorv/lnk/sub/v.txt", "v"}}, {kA1}, "", "",
     Between::FolderLinkedOutside, "", {{"quorv", kFolder}, kA1, kPlayer, {"quorv/lnk", "->" + kOutsideMark + "/lnk"}},
     {"Kept quorv/lnk/sub/v.txt: its folder is a link, and nothing is removed through a link."}, 0, 0},
#endif
    // The changed old copy is neither taken nor removed: the new one is fetched.
    {"ChangedMovedFileIsFetched", {kA1, kMovedFrom}, {kA1, kMovedTo}, "", "", Between::PlayerChangesMoved, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, kMovedTo, {kMovedFrom.path, Noise(kPak.size(), 4)}},
     {"Kept quorv/maps-v3.pk3, which the release no longer has: it changed since the updater installed it."}, 0,
     kPak.size()},
#ifndef _WIN32
    {"LinkedMovedFileIsFetched", {kA1, kMovedFrom}, {kA1, kMovedTo}, "", "", Between::LinkReplacesMoved, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/maps", kFolder}, kMovedTo, {kMovedFrom.path, "->mine.pk3"},
      {"quorv/mine.pk3", kPak}},
     {"Kept quorv/maps-v3.pk3, which the release no longer has: it is a link now, not the file the updater "
      "installed."},
     0, kPak.size()},
    {"LoadedModuleStays", {kA1, {"quorv/bin/helper.so", kModule}, {"quorv/bin/other.so", kModule}}, {kA1}, "", "",
     Between::ProgramLoadsDropped, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/bin", kFolder}, {"quorv/bin/helper.so", kModule},
      {"quorv/bin/other.so", kModule}},
     {"Kept quorv/bin/helper.so: the running updater has it loaded, and never removes what it runs.",
      "Kept quorv/bin/other.so: the running updater has it loaded, and never removes what it runs."},
     0, 0},
    // Not under wine: it gives the program's drive and the temporary folder's, one file
    // system, two volume serials, so a hard link between them has two identities there.
    {"RunningProgramStays", {kA1}, {kA1}, "", "", Between::RecordNamesProgram, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/QuorvUpdater", "(the running program)"}},
     {"Kept quorv/QuorvUpdater: it is the running updater, which never removes itself."}, 0, 0},
#endif
    {"FolderEmptiedByAKilledRunGoes",
     {kA1, {"quorv/maps/v1/old.pk3", "old map 1"}, {"quorv/maps/v2/old.pk3", "old map 2"}}, {kA1}, "", "",
     Between::KilledAfterARemoval, "", {{"quorv", kFolder}, kA1, kPlayer},
     {"Removed quorv/maps/v2/old.pk3: the release no longer has it."}, 1, 0},
    {"FileBecomesFolder", {kA1, kTexturesFile}, {kA1, kTexturesInFolder}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, {"quorv/textures", kFolder}, kTexturesInFolder},
     {"Removed quorv/textures: the release no longer has it."}, 1, kTexturesInFolder.bytes.size()},
    {"FolderBecomesFile", {kA1, kTexturesInFolder}, {kA1, kTexturesFile}, "", "", Between::Nothing, "",
     {{"quorv", kFolder}, kA1, kPlayer, kTexturesFile},
     {"Removed quorv/textures/a.tga: the release no longer has it."}, 1, kTexturesFile.bytes.size()},
    // The file in the way goes only once the rest is in: the failed run leaves it whole.
    {"FileBecomesFolderAfterAFailedRun", {kA1, kTexturesFile}, {kA1, kNew, kTexturesInFolder}, "", "",
     Between::Nothing, "quorv/new.pk3",
     {{"quorv", kFolder}, kA1, kPlayer, kNew, {"quorv/textures", kFolder}, kTexturesInFolder},
     {"Removed quorv/textures: the release no longer has it."}, 1,
     kNew.bytes.size() + kTexturesInFolder.bytes.size()},
    // The player's file stays, and the line says what keeps the new one out.
    {"ChangedFileBlocksFolder", {kA1, kTexturesFile}, {kA1, kTexturesInFolder}, "", "", Between::PlayerChangesBlocker,
     "", {{"quorv", kFolder}, kA1, kPlayer, {kTexturesFile.path, "TEXTURES, A FILE IN RELEASE 1"}},
     {"Cannot write quorv/textures/a.tga: quorv/textures, which the release no longer has, is in its way and stays: "
      "it changed since the updater installed it."},
     0, 0, false, 0, Then::Nothing, true},
    // A kept file stays the updater's: once the keep is lifted, the next run removes it.
    {"KeptThenLiftedGoes", {kA1, kOld}, {kA2}, "", "QUORV_KEEP_REMOVED is set", Between::Nothing, "",
     {{"quorv", kFolder}, kA2, kPlayer}, {kRemovedOld}, 1, kA2.bytes.size(), false, 0, Then::LiftKeep},
    {"TwoReleasesSkipped", {kA1, kOld, {"quorv/b.pk3", "b, dropped in release 3"}}, {kA2}, "", "", Between::Nothing,
     "", {{"quorv", kFolder}, kA2, kPlayer},
     {kRemovedOld, "Removed quorv/b.pk3: the release no longer has it."}, 2, kA2.bytes.size()},
};

void PrintTo(const DropCase& row, std::ostream* out)
{
    *out << row.name;
}

enum class Server { Nginx, Ftp };

constexpr auto kLogDeadline = std::chrono::seconds(10);

bool LogHas(const std::string& log, const std::string& uri)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, uri.size() + 1, uri + " ") == 0)
            return true;
    }
    return false;
}

// Bytes nginx sent with a 200 or 206 for paths under prefix (a 404's page is no file).
uint64_t FileBytesSent(const std::string& log, const std::string& prefix)
{
    uint64_t sent = 0;
    std::ifstream in(log);
    for (std::string uri, status, range, bytes; in >> uri >> status >> range >> bytes;) {
        if (uri.compare(0, prefix.size(), prefix) == 0 && (status == "200" || status == "206"))
            sent += std::stoull(bytes);
    }
    return sent;
}

class DroppedFilesTest : public ::testing::TestWithParam<std::tuple<DropCase, Server>> {
protected:
    void SetUp() override { g_lines.clear(); }

    std::string Mirror(int release) const
    {
        const std::string folder = "/r" + std::to_string(release) + "/";
        return std::get<1>(GetParam()) == Server::Nginx ? "http://" + m_nginx.Base() + "/files" + folder
                                                         : "ftp://player:secret@" + m_ftp.Base() + folder;
    }

    // Puts the files on the mirrors under rN/ and returns the manifest that lists them.
    std::string Publish(int release, const Files& files, const char* attributes, const std::string& missing)
    {
        std::string text = "<document><update version=\"" + std::to_string(release) + "\"" + attributes +
                           "><mirrors><m url=\"" + Mirror(release) + "\"/></mirrors><files>";
        for (const File& file : files) {
            const std::string remote = "r" + std::to_string(release) + "/" + file.path;
            std::filesystem::create_directories(std::filesystem::path(m_remote / remote).parent_path());
            if (file.path != missing)
                m_remote.Write(remote, file.bytes);
            text += "<f name=\"" + file.path + "\" crc=\"" + std::to_string(CrcOf(file.bytes)) + "\"";
            if (!file.unsized)
                text += " size=\"" + std::to_string(file.bytes.size()) + "\"";
            if (file.sha256)
                text += " sha256=\"" + Sha256Of(file.bytes) + "\"";
            if (file.map) {
                const std::string map = MapOf(file.bytes);
                m_remote.Write(remote + ".quorv-map", map);
                text += " map=\"" + file.path + ".quorv-map\" mapsize=\"" + std::to_string(map.size()) +
                        "\" mapsha256=\"" + Sha256Of(map) + "\"";
            }
            text += "/>";
        }
        return text + "</files></update></document>\n";
    }

    struct RunResult {
        bool allIn = false;
        int removed = 0;
        uint64_t bytes = 0;
    };

    RunResult Run(const std::string& manifest, const char* keep)
    {
        RunResult result;
        {
            ScopedChdir here(m_install.Path());
            Updater updater;
            updater.SetRecordKeyFile(m_settings / "record-key");
            updater.KeepDroppedFiles(keep);
            EXPECT_TRUE(updater.m_fileList.Parse(manifest.c_str(), nullptr));
            EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
            result = {updater.FilesFetched() == updater.FileCount(), updater.FilesRemoved(), updater.BytesFetched()};
        }
        WaitForLog();
        return result;
    }

    // What the check says a run of manifest would take from an old file and remove.
    struct Foreseen {
        std::map<std::string, std::string> taken; // path: the dropped file it comes from
        std::vector<std::string> removed;
    };
    Foreseen Foresee(const std::string& manifest, const char* keep)
    {
        Foreseen foreseen;
        ScopedChdir here(m_install.Path());
        Updater updater;
        updater.SetRecordKeyFile(m_settings / "record-key");
        updater.KeepDroppedFiles(keep);
        EXPECT_TRUE(updater.m_fileList.Parse(manifest.c_str(), nullptr));
        updater.Foresee([](const std::string&) {}, [&](const Updater::ForeseenFile& file) {
            if (file.what == Updater::Foreseen::Take)
                foreseen.taken[file.shownAs] = file.detail;
            else if (file.what == Updater::Foreseen::Remove)
                foreseen.removed.push_back(file.shownAs);
        });
        std::sort(foreseen.removed.begin(), foreseen.removed.end());
        return foreseen;
    }

    // The same read from the lines of a run.
    static Foreseen Done(const std::vector<std::string>& lines)
    {
        Foreseen done;
        const std::string takenFrom = ": taken from ", removed = "Removed ", removedEnd = ": the release no longer has it.";
        for (const std::string& line : lines) {
            const size_t taken = line.find(takenFrom);
            if (taken != std::string::npos)
                done.taken[line.substr(0, taken)] = line.substr(taken + takenFrom.size(),
                                                                line.size() - taken - takenFrom.size() - 1);
            if (line.compare(0, removed.size(), removed) == 0 && line.size() > removed.size() + removedEnd.size())
                done.removed.push_back(line.substr(removed.size(), line.size() - removed.size() - removedEnd.size()));
        }
        std::sort(done.removed.begin(), done.removed.end());
        return done;
    }

    // nginx logs a request once it has sent it, which may be after the client has it
    // all: one request more, asked after the run, is logged after every one of the run.
    void WaitForLog()
    {
        const std::string mark = "/files/mark-" + std::to_string(++m_marks);
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        curl_easy_setopt(curl, CURLOPT_URL, ("http://" + m_nginx.Base() + mark).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const auto deadline = std::chrono::steady_clock::now() + kLogDeadline;
        while (!LogHas(m_logs / "access.log", mark) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(LogHas(m_logs / "access.log", mark)) << "nginx logged no request for " << mark;
    }

    // Every file, link and folder in the installation but the updater's own record and
    // lock (a file on Windows).
    std::map<std::string, std::string> Tree() const { return TreeIn(m_install); }

    std::map<std::string, std::string> TreeIn(const TempDir& folder) const
    {
        std::map<std::string, std::string> tree;
        const std::filesystem::path root = std::filesystem::u8path(folder.Path());
        const uintmax_t programSize = std::filesystem::file_size(std::filesystem::u8path(RunningProgramPath()));
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            const std::string path = item.path().lexically_relative(root).generic_u8string();
            if (path == kRecordFileName || path == kLockFileName)
                continue;
            if (item.is_symlink())
                tree[path] = "->" + std::filesystem::read_symlink(item.path()).generic_u8string();
            else if (item.is_directory())
                tree[path] = kFolder;
            else if (item.file_size() == programSize) // every fixture is far smaller than the program
                tree[path] = kProgramMark;
            else
                tree[path] = folder.Read(path);
        }
        return tree;
    }

    std::map<std::string, std::string> TreeOf(const Files& files) const
    {
        std::map<std::string, std::string> tree;
        for (const File& file : files) {
            std::string bytes = file.bytes;
            if (bytes.compare(0, 2 + kOutsideMark.size(), "->" + kOutsideMark) == 0)
                bytes = "->" + m_outside.Path() + bytes.substr(2 + kOutsideMark.size());
            tree[file.path] = bytes;
        }
        return tree;
    }



    static std::string Shown(const std::map<std::string, std::string>& tree)
    {
        std::string shown;
        for (const auto& [path, bytes] : tree)
            shown += "\n  " + path + (bytes == kFolder ? "/" : " (" + std::to_string(bytes.size()) + " bytes)");
        return shown;
    }

    TempDir m_remote;
    TempDir m_logs;
    TempDir m_install;
    TempDir m_outside; // where a player's link may point, outside the installation
    TempDir m_settings; // the user's, where the record's key is kept
    ServerProcess m_nginx{"nginx_mirror.py", {m_remote.Path(), m_logs / "access.log"}};
    ServerProcess m_ftp{"ftp_server.py", {m_remote.Path(), "player", "secret"}};
    int m_marks = 0;
};

TEST_P(DroppedFilesTest, EndsWithExactlyTheRelease)
{
    const DropCase& row = std::get<0>(GetParam());
    const bool http = std::get<1>(GetParam()) == Server::Nginx;
    m_install.MakeDir("quorv");
    m_install.Write(kPlayer.path, kPlayer.bytes);
    const RunResult first = Run(Publish(1, row.first, "", ""), "");
    ASSERT_TRUE(first.allIn) << "release 1 did not install";
    ASSERT_TRUE(m_install.Exists(kRecordFileName)) << "a release installed whole was not recorded";

#ifndef _WIN32
    std::unique_ptr<void, int (*)(void*)> module(nullptr, dlclose);
#endif
    switch (row.between) {
    case Between::Nothing:
        break;
    case Between::PlayerChangesDropped:
        // The same length: only its bytes tell it changed.
        m_install.Write("quorv/old.pk3", "OLD, IN RELEASE 1 ONLY");
        break;
    case Between::LinkReplacesDropped:
        std::filesystem::remove(m_install / "quorv/old.pk3");
        std::filesystem::create_symlink("player.cfg", m_install / "quorv/old.pk3");
        break;
    case Between::RecordDeleted:
        std::filesystem::remove(m_install / kRecordFileName);
        break;
    case Between::PlayerAddsToFolder:
        m_install.Write("quorv/maps/mine.cfg", kPlayerMade);
        break;
    case Between::RecordSpoiled: {
        const std::string record = m_install.Read(kRecordFileName);
        const size_t second = record.find('\n', record.find('\n') + 1);
        m_install.Write(kRecordFileName, record.substr(0, second + 1) + "not a line of ours\n" + record.substr(second + 1));
        break;
    }
    case Between::PlayerForgesDropped:
        m_install.Write("quorv/old.pk3", kForgedOld);
        break;
    case Between::FolderReplacesDropped:
        std::filesystem::remove(m_install / "quorv/old.pk3");
        m_install.MakeDir("quorv/old.pk3");
        break;
    case Between::FolderLinkedInside:
        std::filesystem::rename(m_install / "quorv/maps", m_install / "quorv/maps-mine");
        std::filesystem::create_directory_symlink("maps-mine", m_install / "quorv/maps");
        break;
    case Between::FolderLinkedOutside:
        std::filesystem::copy(m_install / "quorv/lnk", m_outside / "lnk", std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(m_install / "quorv/lnk");
        std::filesystem::create_directory_symlink(m_outside / "lnk", m_install / "quorv/lnk");
        break;
    case Between::PlayerChangesMoved:
        m_install.Write(kMovedFrom.path, Noise(kPak.size(), 4));
        break;
    case Between::LinkReplacesMoved:
        m_install.Write("quorv/mine.pk3", kPak);
        std::filesystem::remove(m_install / kMovedFrom.path);
        std::filesystem::create_symlink("mine.pk3", m_install / kMovedFrom.path);
        break;
    case Between::ProgramLoadsDropped:
#ifndef _WIN32
        std::filesystem::remove(m_install / "quorv/bin/other.so");
        std::filesystem::create_hard_link(m_install / "quorv/bin/helper.so", m_install / "quorv/bin/other.so");
        module.reset(dlopen((m_install / "quorv/bin/helper.so").c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(module, nullptr) << dlerror();
#endif
        break;
    case Between::RecordNamesProgram: {
        // As an earlier release that listed the program by this name left the record.
        std::error_code failure;
        std::filesystem::create_hard_link(std::filesystem::u8path(RunningProgramPath()),
                                          m_install / "quorv/QuorvUpdater", failure);
        if (failure)
            GTEST_SKIP() << "no hard link to the running program here: " << failure.message();
        FileDigest program;
        ASSERT_TRUE(DigestFile(RunningProgramPath(), program));
        RecordKey key(m_settings / "record-key");
        std::vector<RecordedFile> recorded;
        bool found = false;
        std::string problem;
        ASSERT_TRUE(ReadReleaseRecord(m_install.Path(), key, recorded, found, problem)) << problem;
        RecordedFile named;
        named.path = "quorv/QuorvUpdater";
        named.size = program.Bytes();
        named.crc = program.Crc();
        recorded.push_back(named);
        ASSERT_TRUE(KeepReleaseRecord(m_install.Path(), key, recorded, problem)) << problem;
        break;
    }
    case Between::KilledAfterARemoval:
        std::filesystem::remove(m_install / "quorv/maps/v1/old.pk3");
        break;
    case Between::PlayerChangesBlocker:
        m_install.Write(kTexturesFile.path, "TEXTURES, A FILE IN RELEASE 1");
        break;
    }
    const auto outside = TreeIn(m_outside);
    g_lines.clear();
    const std::string manifest = Publish(2, row.second, row.attributes, row.missing);
    Foreseen foreseen = Foresee(manifest, row.keep);
    RunResult second = Run(manifest, row.keep);
    uint64_t bytes = second.bytes;
    if (*row.missing != '\0') {
        EXPECT_FALSE(second.allIn);
        EXPECT_EQ(0, second.removed);
        // Release 1's files are all still there beside what release 2 brought so far.
        for (const File& file : row.first)
            EXPECT_TRUE(m_install.Exists(file.path)) << file.path << " went in a run that failed";
        m_remote.Write(std::string("r2/") + row.missing,
                       std::find_if(row.second.begin(), row.second.end(), [&](const File& file) {
                           return file.path == row.missing;
                       })->bytes);
        g_lines.clear();
        foreseen = Foresee(manifest, row.keep);
        second = Run(manifest, row.keep);
        bytes += second.bytes;
    }
    if (row.then == Then::LiftKeep) {
        EXPECT_EQ(0, second.removed);
        EXPECT_TRUE(m_install.Exists(kOld.path)) << "the keep did not keep";
        g_lines.clear();
        foreseen = Foresee(manifest, "");
        second = Run(manifest, "");
        bytes += second.bytes;
    }
    EXPECT_EQ(!row.blocked, second.allIn);
    EXPECT_EQ(row.removed, second.removed);

    const auto tree = Tree();
    EXPECT_TRUE(tree == TreeOf(row.tree)) << "the folder holds:" << Shown(tree) << "\nnot:" << Shown(TreeOf(row.tree));
    EXPECT_TRUE(TreeIn(m_outside) == outside) << "outside the folder:" << Shown(TreeIn(m_outside));
    std::string shown;
    for (const std::string& line : g_lines)
        shown += "\n  " + line;
    // FTP takes no delta: the renamed pak comes whole there, with no line of reuse.
    std::vector<std::string> wanted;
    for (const std::string& line : row.lines) {
        if (http || line.find(" reused from ") == std::string::npos)
            wanted.push_back(line);
    }
    for (const std::string& line : wanted)
        EXPECT_TRUE(AnyLike(g_lines, line)) << "no line \"" << line << "\" in:" << shown;
    int removedLines = 0, keptLines = 0;
    for (const std::string& line : g_lines) {
        removedLines += line.compare(0, 8, "Removed ") == 0 ? 1 : 0;
        keptLines += line.compare(0, 5, "Kept ") == 0 ? 1 : 0;
    }
    EXPECT_EQ(row.removed, removedLines) << shown;
    EXPECT_EQ(std::count_if(wanted.begin(), wanted.end(),
                            [](const std::string& line) { return line.compare(0, 5, "Kept ") == 0; }),
              keptLines)
        << shown;
    if (row.between != Between::RecordSpoiled) {
        EXPECT_FALSE(AnyLike(g_lines, "The release record*")) << shown;
    }
    // What the check foresaw is what the run did.
    const Foreseen done = Done(g_lines);
    EXPECT_TRUE(foreseen.taken == done.taken) << "foreseen to be taken: " << foreseen.taken.size() << shown;
    EXPECT_TRUE(foreseen.removed == done.removed) << "foreseen to go: " << foreseen.removed.size() << shown;

    // The release now in place is the one recorded, with the files kept as installed.
    std::vector<RecordedFile> recorded;
    bool found = false;
    std::string problem;
    RecordKey key(m_settings / "record-key");
    EXPECT_TRUE(ReadReleaseRecord(m_install.Path(), key, recorded, found, problem)) << problem;
    size_t keptAsInstalled = 0;
    const bool kept = (*row.keep != '\0' || *row.attributes != '\0') && row.then != Then::LiftKeep;
    for (const File& file : row.first) {
        const bool dropped = std::none_of(row.second.begin(), row.second.end(),
                                          [&](const File& now) { return now.path == file.path; });
        const auto there = tree.find(file.path);
        keptAsInstalled += kept && dropped && there != tree.end() && there->second == file.bytes ? 1 : 0;
    }
    EXPECT_EQ((row.blocked ? row.first.size() : row.second.size()) + keptAsInstalled, recorded.size());

    const uint64_t sent = http ? FileBytesSent(m_logs / "access.log", "/files/r2/") : bytes;
    if (row.delta && http)
        EXPECT_LE(sent, row.bytes);
    else
        EXPECT_EQ(row.delta ? row.ftpBytes : row.bytes, sent);
}

INSTANTIATE_TEST_SUITE_P(Releases, DroppedFilesTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Server::Nginx, Server::Ftp)),
                         [](const ::testing::TestParamInfo<std::tuple<DropCase, Server>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Server::Nginx ? "_Nginx" : "_Ftp");
                         });

#ifndef _WIN32
// kill -9 in the middle of release 2's file pass leaves release 1 whole (its files, its
// record), and the next run brings release 2 in and only then removes what it dropped.
TEST(KilledReleaseTest, OldReleaseStaysAndTheNextRunFinishes)
{
    constexpr int kKillDeadlineSeconds = 30;
    TempDir remote, logs, install, settings;
    ServerProcess nginx("nginx_mirror.py", {remote.Path(), logs / "access.log"});
    const std::string big1 = Noise(1 << 20, 1), big2 = Noise(1 << 20, 2);
    const auto manifest = [&](const std::string& mirror, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string text = "<document><update version=\"1\"><mirrors><m url=\"http://" + nginx.Base() + mirror +
                           "\"/></mirrors><files>";
        for (const auto& [name, bytes] : files)
            text += "<f name=\"" + name + "\" crc=\"" + std::to_string(CrcOf(bytes)) + "\" size=\"" +
                    std::to_string(bytes.size()) + "\"/>";
        return text + "</files></update></document>\n";
    };
    const auto run = [&](const std::string& text) {
        ScopedChdir here(install.Path());
        Updater updater;
        updater.SetRecordKeyFile(settings / "record-key");
        EXPECT_TRUE(updater.m_fileList.Parse(text.c_str(), nullptr));
        EXPECT_TRUE(updater.UpdateFiles(nullptr, Collect));
        return updater.FilesFetched() == updater.FileCount();
    };
    remote.MakeDir("r1");
    remote.MakeDir("r2");
    remote.Write("r1/big.pk3", big1);
    remote.Write("r1/old.pk3", "old");
    remote.Write("r2/big.pk3", big2);
    ASSERT_TRUE(run(manifest("/files/r1/", {{"big.pk3", big1}, {"old.pk3", "old"}})));
    const std::string record1 = install.Read(kRecordFileName);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        run(manifest("/slow/r2/", {{"big.pk3", big2}}));
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kKillDeadlineSeconds);
    bool caught = false;
    while (!(caught = install.Read(".big.pk3.quorv-part").size() > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "release 2 was not seen arriving within " << kKillDeadlineSeconds << " s";
    EXPECT_TRUE(install.Read("big.pk3") == big1) << "release 1's big.pk3 changed";
    EXPECT_EQ("old", install.Read("old.pk3"));
    EXPECT_EQ(record1, install.Read(kRecordFileName));

    g_lines.clear();
    ASSERT_TRUE(run(manifest("/files/r2/", {{"big.pk3", big2}})));
    EXPECT_TRUE(install.Read("big.pk3") == big2);
    EXPECT_FALSE(install.Exists("old.pk3"));
    EXPECT_TRUE(AnyLike(g_lines, "Removed old.pk3: the release no longer has it."));
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::u8path(install.Path())))
        left.push_back(item.path().filename().u8string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{kRecordFileName, "big.pk3"}), left);
}
#endif

} // namespace
