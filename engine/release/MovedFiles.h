// Brings an outdated file in from a file of the old release that the new one dropped,
// where that file holds the same bytes (a pak moved to another folder, or renamed
// unchanged): its size and CRC-32 equal the entry's, and its SHA-256 where both have
// one. The old file is read with no link on its way (NoFollowEntry), and the copy is
// checked as a download is checked and replaces the target only then;
// the old file stays until DroppedFiles removes it once the whole release is in place,
// so a run that stops halfway leaves the old release whole. Used by the Updater before
// the file pass, on the update worker thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FileList.h"
#include "FileOutcome.h"
#include "MessageCallback.h"
#include "ReleaseRecord.h"

class MovedFiles {
public:
    // dropped is borrowed (DroppedFiles' list) and must outlive this object.
    MovedFiles(const std::vector<RecordedFile>& dropped, const std::string& installDir,
               const std::string& programPath);

    // True when entry is now at path (shownAs inside the folder), taken from a dropped
    // file with no byte fetched, and said so. False when no dropped file holds its bytes
    // or the copy failed: the entry is then fetched as any other.
    // outcomes, where set, hears the file taken in.
    bool TakeIn(const FileEntry& entry, const std::string& path, const std::string& shownAs, MessageCallback report,
                const FileOutcomeCallback& outcomes);

    // The dropped file TakeIn would copy for entry (its recorded path), read and checked
    // as the copy would be, or "" where the entry would be fetched; writes nothing.
    std::string SourceOf(const FileEntry& entry) const;

private:
    // The dropped files that may hold entry's bytes, by their recorded size and CRC-32.
    template <typename Each> bool EachCandidate(const FileEntry& entry, Each each) const;
    bool CopyChecked(const FileEntry& entry, const std::string& from, const std::string& path,
                     const std::string& shownAs);

    const std::vector<RecordedFile>& m_dropped;
    const std::string& m_installDir;
    std::string m_programPath;
    std::multimap<std::pair<uint64_t, uint32_t>, size_t> m_bySizeAndCrc; // index into m_dropped
};
