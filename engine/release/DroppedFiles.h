// The files that the release last installed whole had and the new release no longer
// lists. Once every file of the new release is in place, each of them goes, but only
// while it is still the regular file the updater installed (its size, CRC-32 and
// SHA-256 as recorded), reached without a link on its way, and none the running
// updater runs from or has loaded: what a player changed, replaced or linked stays,
// with a line that says why. Folders those removals, or an earlier run's, leave empty
// go too, unless the release needs them. A dropped file or folder in the way of a new
// file (a file where the release now has a folder, or the reverse) goes, under the
// same rules, just before that file is written. Then the new release is recorded, with
// the files kept as installed: they stay the updater's to remove later. Made and used
// by the Updater on the update worker thread, around the file pass.
#pragma once

#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "DeltaUpdate.h"
#include "FileList.h"
#include "LoadedFiles.h"
#include "MessageCallback.h"
#include "ReleaseRecord.h"

class DroppedFiles {
public:
    // Reads the folder's record (a record it cannot use is said, and nothing is then
    // removed) and notes release, the new manifest's whole list: called before the list
    // is reduced to the outdated files. key proves the record ours; it outlives this.
    DroppedFiles(const std::string& installDir, const std::string& programPath, const std::list<FileEntry>& release,
                 RecordKey& key, MessageCallback report);
    ~DroppedFiles();

    // The recorded files that the new release no longer lists, in the record's order.
    const std::vector<RecordedFile>& Dropped() const { return m_dropped; }
    // The same as places a delta may take blocks from.
    std::vector<DeltaSeed> Seeds() const;

    // True when a dropped file stands where the new file at path (resolved) needs a
    // folder, or inside the folder that stands where it goes.
    bool InTheWay(const std::string& path) const;
    // Once the rest of the release is in place: removes what InTheWay found (as Finish
    // would, and nothing while keepReason is set) and the folders it leaves empty. True
    // when path is free; false when something stays in its way, said as why the file
    // shownAs cannot be written.
    bool ClearWay(const std::string& path, const std::string& shownAs, const std::string& keepReason,
                  MessageCallback report);

    // Once every file of the release is in place: removes the dropped files that are as
    // installed, or, with keepReason not empty, keeps them all and says so, then records
    // the release. Returns how many files went, ClearWay's included.
    int Finish(const std::string& keepReason, MessageCallback report);
    // The run installed a file whose entry gave no size (a FileOutcome's learnedSize):
    // the record takes it from here. path is inside the installation folder.
    void LearnSize(const std::string& path, uint64_t size) { m_learnedSizes[path] = size; }
    // What Finish would do, touching nothing: each dropped file still there, with why it
    // would stay (keepReason, or what changed), or an empty reason where it would go.
    void Foresee(const std::string& keepReason,
                 const std::function<void(const std::string& path, const std::string& keptBecause)>& each) const;

private:
    struct Judgement;
    Judgement Judge(size_t dropped, const LoadedFiles& loaded) const;
    // Removes or keeps one dropped file as its judgement says; true when it went. The
    // folders its removal may leave empty go to emptied.
    bool Settle(size_t dropped, const std::string& keepReason, const LoadedFiles& loaded,
                std::set<std::string>& emptied, MessageCallback report);
    void NoteFoldersAbove(size_t dropped, std::set<std::string>& emptied) const;
    void RemoveEmptyFolders(const std::set<std::string>& emptied);

    std::string m_installDir;
    std::string m_programPath;
    RecordKey& m_key;
    std::vector<RecordedFile> m_release;  // what the record of the new release will hold
    std::set<std::string> m_neededFolders; // SameFileKey of every folder the release's files lie in
    std::vector<RecordedFile> m_dropped;
    std::vector<std::string> m_resolved; // each dropped file's resolved path
    std::vector<bool> m_settled;         // ClearWay dealt with it
    int m_removed = 0;                   // by ClearWay
    std::unordered_map<std::string, uint64_t> m_learnedSizes;
};
