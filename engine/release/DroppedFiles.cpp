/*
 * Removes files that the release record lists but the current release no longer has, and only
 * while they are still exactly as installed. The constructor resolves the release's paths and the
 * folders they need, reads the record, and keeps each recorded path the release does not list as
 * dropped. Judge opens a dropped path without following links and compares size, CRC and any
 * recorded SHA-256; a file the running process has loaded stays untouchable. ClearWay settles
 * early the dropped entries that block one path, Finish settles the rest, removes folders left
 * empty and writes the new record, and Foresee reports the same judgements without acting.
 */
#include "DroppedFiles.h"

#include <memory>
#include <unordered_set>

#include "LocalPath.h"
#include "NoFollowEntry.h"

namespace {

// Each folder above resolved, up to installDir (not itself), innermost first.
std::vector<std::string> FoldersAbove(const std::string& installDir, const std::string& resolved)
{
    // With installDir "/g" and resolved "/g/a/b/f" the slashes at 6 and 4 give "/g/a/b" then
    // "/g/a"; the slash at 2 is not past installDir, so the loop stops there.
    std::vector<std::string> folders;
    for (size_t slash = resolved.find_last_of('/'); slash != std::string::npos && slash > installDir.size();
         slash = resolved.find_last_of('/', slash - 1))
        folders.push_back(resolved.substr(0, slash));
    return folders;
}

std::string KeptLine(const std::string& path, const std::string& why)
{
    return "Kept " + path + ", which the release no longer has: " + why + ".";
}

bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    // True only for a proper descendant: "a/bc" is not inside "a/b", because the byte after the
    // folder must be "/", and equal paths are not inside each other.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

// What a dropped file is now. Untouchable files stay whatever a setting or the release
// says: a link on their way, or the running updater's own.
struct DroppedFiles::Judgement {
    // Gone is the default, so a missing entry returns the judgement as constructed.
    enum class Is { Gone, AsInstalled, Changed, Untouchable } is = Is::Gone;
    std::string why;
    std::unique_ptr<NoFollowEntry> entry; // AsInstalled: the open file, to remove
};

DroppedFiles::DroppedFiles(const std::string& installDir, const std::string& programPath,
                           const std::list<FileEntry>& release, RecordKey& key, MessageCallback report)
    : m_installDir(installDir), m_programPath(programPath), m_key(key),
      m_release(RecordableFiles(release, installDir, programPath))
{
    // Built from SameFileKey values, as the record's paths are compared below; a release path that
    // does not resolve is neither listed nor adds needed folders.
    std::unordered_set<std::string> listed;
    for (const FileEntry& entry : release) {
        std::string resolved;
        if (!ResolveLocalPath(installDir, programPath, entry.localpath, entry.name, resolved))
            continue;
        listed.insert(SameFileKey(resolved));
        for (const std::string& folder : FoldersAbove(installDir, resolved)) {
            if (!m_neededFolders.insert(SameFileKey(folder)).second)
                break; // its parents are in already
        }
    }
    std::vector<RecordedFile> recorded;
    bool found = false;
    std::string problem;
    if (!ReadReleaseRecord(installDir, m_key, recorded, found, problem)) {
        // m_dropped and m_settled stay empty, so Seeds, ClearWay, Finish and Foresee find no
        // dropped file.
        Report(report, std::string("The release record ") + kRecordFileName + " in this folder cannot be used (" +
                           problem + "); no file that a release dropped is removed.");
        return;
    }
    for (RecordedFile& file : recorded) {
        std::string resolved;
        // A path the rule refuses is never touched, whoever wrote it down.
        if (ResolveLocalPath(installDir, programPath, "", file.path, resolved) &&
            listed.count(SameFileKey(resolved)) == 0) {
            // m_dropped and m_resolved stay index-aligned; every method takes one index into both.
            m_dropped.push_back(std::move(file));
            m_resolved.push_back(std::move(resolved));
        }
    }
    // Marks the entries ClearWay has already removed, so that Finish skips them.
    m_settled.assign(m_dropped.size(), false);
}

DroppedFiles::~DroppedFiles() = default;

std::vector<DeltaSeed> DroppedFiles::Seeds() const
{
    std::vector<DeltaSeed> seeds;
    for (size_t i = 0; i < m_dropped.size(); ++i)
        seeds.push_back({m_resolved[i], m_dropped[i].path});
    return seeds;
}

DroppedFiles::Judgement DroppedFiles::Judge(size_t dropped, const LoadedFiles& loaded) const
{
    const RecordedFile& file = m_dropped[dropped];
    Judgement judgement;
    // The entry's kind decides the judgement before any byte is read.
    auto entry = std::make_unique<NoFollowEntry>(m_installDir, PathInside(m_installDir, m_resolved[dropped]));
    // The judgement holds a unique_ptr, so the lambda must move it out rather than copy it.
    const auto changed = [&](const char* why) {
        judgement.is = Judgement::Is::Changed;
        judgement.why = why;
        return std::move(judgement);
    };
    switch (entry->What()) {
    case NoFollowEntry::Kind::Missing:
        return judgement; // gone already: a player's choice, or an earlier run's removal
    case NoFollowEntry::Kind::ThroughLink:
        judgement.is = Judgement::Is::Untouchable;
        judgement.why = "its folder is a link, and nothing is removed through a link";
        return judgement;
    case NoFollowEntry::Kind::Link:
        return changed("it is a link now, not the file the updater installed");
    case NoFollowEntry::Kind::Folder:
    case NoFollowEntry::Kind::Other:
        return changed("it is no file now");
    case NoFollowEntry::Kind::File:
        break;
    }
    // By identity: another name or a hard link of the program is the program.
    if (entry->Identity() == loaded.program || loaded.modules.count(entry->Identity()) != 0) {
        judgement.is = Judgement::Is::Untouchable;
        judgement.why = entry->Identity() == loaded.program
                            ? "it is the running updater, which never removes itself"
                            : "the running updater has it loaded, and never removes what it runs";
        return judgement;
    }
    // Without a recorded SHA-256, size and CRC alone decide.
    FileDigest digest(file.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::InPlace);
    bool moved = false;
    // The stated size is compared first, so a mismatch skips reading; a failed read, a read that
    // reports moved, or a read byte count other than the recorded size all count as changed.
    if (entry->Size() != file.size ||
        !entry->Read([&](const unsigned char* data, size_t length) { digest.Update(data, length); }, moved) ||
        moved || digest.Bytes() != file.size || digest.Crc() != file.crc ||
        (!file.sha256.empty() && digest.Sha256Hex() != file.sha256))
        return changed("it changed since the updater installed it");
    judgement.is = Judgement::Is::AsInstalled;
    // The open entry is kept so that the same file that was checked is the one removed.
    judgement.entry = std::move(entry);
    return judgement;
}

bool DroppedFiles::Settle(size_t dropped, const std::string& keepReason, const LoadedFiles& loaded,
                          std::set<std::string>& emptied, MessageCallback report)
{
    const RecordedFile& file = m_dropped[dropped];
    Judgement judgement = Judge(dropped, loaded);
    // Returns true only for an actual removal; Finish counts it.
    switch (judgement.is) {
    case Judgement::Is::Gone:
        // An earlier run that stopped between its removals left its folders behind.
        NoteFoldersAbove(dropped, emptied);
        return false;
    case Judgement::Is::Untouchable:
        // Like a changed file, an untouchable one is not added back to m_release, so the new
        // record no longer lists it.
        Report(report, "Kept " + file.path + ": " + judgement.why + ".");
        return false;
    case Judgement::Is::Changed:
        // The player's now: it leaves the record.
        Report(report, KeptLine(file.path, keepReason.empty() ? judgement.why : keepReason));
        return false;
    case Judgement::Is::AsInstalled:
        break;
    }
    if (!keepReason.empty()) {
        Report(report, KeptLine(file.path, keepReason));
        m_release.push_back(file); // still the updater's: a later run without the keep removes it
        return false;
    }
    std::string error;
    if (!judgement.entry->Remove(error)) {
        Report(report, "Cannot remove " + file.path + ": " + error + ".");
        return false;
    }
    Report(report, "Removed " + file.path + ": the release no longer has it.");
    NoteFoldersAbove(dropped, emptied);
    return true;
}

void DroppedFiles::NoteFoldersAbove(size_t dropped, std::set<std::string>& emptied) const
{
    const std::string& resolved = m_resolved[dropped];
    const size_t slash = resolved.find_last_of('/');
    if (slash != std::string::npos && slash > m_installDir.size())
        emptied.insert(resolved.substr(0, slash));
}

bool DroppedFiles::InTheWay(const std::string& path) const
{
    // True when path lies inside a dropped path or a dropped path lies inside path, for example
    // writing "/g/a" while a dropped "/g/a/f" exists.
    const std::string key = SameFileKey(path);
    for (const std::string& resolved : m_resolved) {
        const std::string dropped = SameFileKey(resolved);
        if (StartsWithFolder(key, dropped) || StartsWithFolder(dropped, key))
            return true;
    }
    return false;
}

bool DroppedFiles::ClearWay(const std::string& path, const std::string& shownAs, const std::string& keepReason,
                            MessageCallback report)
{
    const std::string key = SameFileKey(path);
    // One snapshot of the running process's files serves every judgement in this call.
    const LoadedFiles loaded = RunningProcessFiles();
    std::set<std::string> emptied;
    bool clear = true;
    for (size_t i = 0; i < m_dropped.size(); ++i) {
        const std::string dropped = SameFileKey(m_resolved[i]);
        // Settled entries are skipped, so a later call neither judges nor reports them again.
        if (m_settled[i] || !(StartsWithFolder(key, dropped) || StartsWithFolder(dropped, key)))
            continue;
        Judgement judgement = Judge(i, loaded);
        if (judgement.is == Judgement::Is::Gone) {
            NoteFoldersAbove(i, emptied);
            continue;
        }
        std::string error;
        // On removal the entry is settled and counted in m_removed, from which Finish starts its
        // count.
        if (judgement.is == Judgement::Is::AsInstalled && keepReason.empty() && judgement.entry->Remove(error)) {
            Report(report, "Removed " + m_dropped[i].path + ": the release no longer has it.");
            m_settled[i] = true;
            ++m_removed;
            NoteFoldersAbove(i, emptied);
            continue;
        }
        // The removal's error comes first; an unchanged file kept only for the keep reason shows
        // that reason; anything else shows its judgement's reason.
        const std::string why = !error.empty() ? "it cannot be removed: " + error
                                : judgement.is == Judgement::Is::AsInstalled ? keepReason
                                                                             : judgement.why;
        Report(report, "Cannot write " + shownAs + ": " + m_dropped[i].path +
                           ", which the release no longer has, is in its way and stays: " + why + ".");
        clear = false;
    }
    // With a keep reason nothing was removed, so neither empty folders nor the folder check below
    // apply.
    if (!keepReason.empty())
        return clear;
    RemoveEmptyFolders(emptied);
    // A folder still at path after its dropped contents went holds files that were never dropped.
    if (clear && NoFollowEntry(m_installDir, PathInside(m_installDir, path)).What() == NoFollowEntry::Kind::Folder) {
        Report(report, "Cannot write " + shownAs + ": a folder stands in its place, with files the release never had.");
        return false;
    }
    return clear;
}

int DroppedFiles::Finish(const std::string& keepReason, MessageCallback report)
{
    // Starts from the removals ClearWay already made.
    int removed = m_removed;
    std::set<std::string> emptied;
    const LoadedFiles loaded = RunningProcessFiles();
    for (size_t i = 0; i < m_dropped.size(); ++i) {
        if (!m_settled[i] && Settle(i, keepReason, loaded, emptied, report))
            ++removed;
    }
    // Folders are removed only when no keep reason held the files back.
    if (keepReason.empty())
        RemoveEmptyFolders(emptied);
    FillSizes(m_release, m_installDir, m_learnedSizes);
    std::string error;
    // A record that cannot be written is reported; the count of removals stays as it is.
    if (!KeepReleaseRecord(m_installDir, m_key, m_release, error))
        Report(report, error);
    return removed;
}

void DroppedFiles::Foresee(const std::string& keepReason,
                           const std::function<void(const std::string& path, const std::string& keptBecause)>& each) const
{
    const LoadedFiles loaded = RunningProcessFiles();
    for (size_t i = 0; i < m_dropped.size(); ++i) {
        const Judgement judgement = Judge(i, loaded);
        if (judgement.is == Judgement::Is::Gone)
            continue;
        const bool asInstalled = judgement.is == Judgement::Is::AsInstalled;
        // An unchanged file that would be removed gets an empty reason; an untouchable one always
        // gets its own reason; otherwise a keep reason overrides a changed file's reason.
        each(m_dropped[i].path, judgement.is == Judgement::Is::Untouchable || keepReason.empty()
                                    ? (asInstalled ? std::string() : judgement.why)
                                    : keepReason);
    }
}

void DroppedFiles::RemoveEmptyFolders(const std::set<std::string>& emptied)
{
    // Deepest first, so that a parent is looked at once its children went.
    for (auto folder = emptied.rbegin(); folder != emptied.rend(); ++folder) {
        // Appending "/x" makes FoldersAbove start at the folder itself: "/g/a/b" yields "/g/a/b"
        // and then "/g/a".
        for (const std::string& above : FoldersAbove(m_installDir, *folder + "/x")) {
            // A folder the release needs stops the climb, and its ancestors are needed as well.
            if (m_neededFolders.count(SameFileKey(above)) != 0)
                break;
            // Opened as any removal: a link to a folder, or one on the way, is the player's.
            NoFollowEntry entry(m_installDir, PathInside(m_installDir, above));
            std::string error;
            if (entry.What() != NoFollowEntry::Kind::Folder || !entry.Remove(error))
                break; // not empty, or not ours to remove
        }
    }
}
