// The files that the release last installed whole had and the new release no longer
// lists. Once every file of the new release is in place, each of them goes, but only
// while it is still the regular file the updater installed (its size, CRC-32 and
// SHA-256 as recorded): what a player changed, replaced or linked stays, with a line
// that says why. Folders those removals leave empty go too, unless the release needs
// them. Then the new release is recorded. Made and used by the Updater on the update
// worker thread, around the file pass.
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
#include "MessageCallback.h"
#include "ReleaseRecord.h"

class DroppedFiles {
public:
    // Reads the folder's record (a record it cannot use is said, and nothing is then
    // removed) and notes release, the new manifest's whole list: called before the list
    // is reduced to the outdated files. key proves the record ours; it outlives this.
    DroppedFiles(const std::string& installDir, const std::string& programPath, const std::list<FileEntry>& release,
                 RecordKey& key, MessageCallback report);

    // The recorded files that the new release no longer lists, in the record's order.
    const std::vector<RecordedFile>& Dropped() const { return m_dropped; }
    // The same as places a delta may take blocks from.
    std::vector<DeltaSeed> Seeds() const;

    // Once every file of the release is in place: removes the dropped files that are as
    // installed, or, with keepReason not empty, keeps them all and says so, then records
    // the release. Returns how many files went.
    int Finish(const std::string& keepReason, MessageCallback report);
    // The run installed a file whose entry gave no size (a FileOutcome's learnedSize):
    // the record takes it from here. path is inside the installation folder.
    void LearnSize(const std::string& path, uint64_t size) { m_learnedSizes[path] = size; }
    // What Finish would do, touching nothing: each dropped file still there, with why it
    // would stay (keepReason, or what changed), or an empty reason where it would go.
    void Foresee(const std::string& keepReason,
                 const std::function<void(const std::string& path, const std::string& keptBecause)>& each) const;

private:
    // Whether a dropped file is still as installed: nullopt when it is not there (or its
    // path is refused), "" when it is, else why it stays. resolved gets its path.
    std::optional<std::string> WhyKept(const RecordedFile& file, std::string& resolved) const;
    // Removes one dropped file if it is still as installed; true when it went.
    bool RemoveIfInstalled(const RecordedFile& file, std::set<std::string>& emptied, MessageCallback report);
    void RemoveEmptyFolders(const std::set<std::string>& emptied);

    std::string m_installDir;
    std::string m_programPath;
    RecordKey& m_key;
    std::vector<RecordedFile> m_release;  // what the record of the new release will hold
    std::set<std::string> m_neededFolders; // SameFileKey of every folder the release's files lie in
    std::vector<RecordedFile> m_dropped;
    std::unordered_map<std::string, uint64_t> m_learnedSizes;
};
