// The release that a run brought fully into the installation folder, written down so
// that the next run can tell which files a newer release dropped (DroppedFiles) and
// which of them it may reuse (MovedFiles). One line a file: its path inside the folder
// as the path rule resolves it, its size, CRC-32 and SHA-256 where the manifest had
// one; the last line a digest of them all keyed with the user's RecordKey and bound to
// the folder (FolderIdentity), so that only the record this updater wrote for this
// folder counts. Written through a temporary name and flushed to the disk like the
// release state; read in two passes (the digest first, with no file kept, then the
// files), and bounded by what a manifest can hold. Read and written by the Updater on
// the update worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileList.h"
#include "ManifestShape.h"
#include "RecordKey.h"

// A SHA-256 kept as its 32 bytes, since a record may hold a million; empty when the
// manifest gave none. Made from and compared with the manifest's hex text.
class RecordedSha256 {
public:
    RecordedSha256() = default;
    // 64 lowercase hex digits; any other text gives an empty one.
    RecordedSha256(const std::string& hex); // NOLINT: an entry's text converts
    bool empty() const { return !m_set; }
    std::string Hex() const; // empty when empty()
    friend bool operator==(const RecordedSha256& a, const std::string& hex) { return a.Hex() == hex; }
    friend bool operator==(const std::string& hex, const RecordedSha256& a) { return a.Hex() == hex; }
    friend bool operator!=(const RecordedSha256& a, const std::string& hex) { return !(a == hex); }
    friend bool operator!=(const std::string& hex, const RecordedSha256& a) { return !(a == hex); }

private:
    std::array<unsigned char, 32> m_bytes{};
    bool m_set = false;
};

struct RecordedFile {
    std::string path; // inside the installation folder, "/" between folders
    uint64_t size = 0;
    uint32_t crc = 0;
    RecordedSha256 sha256;
    bool sized = true;  // false until FillSizes looked, for an entry without a size; never written
};

// What a record may hold: no more files than a manifest can list, and no more bytes
// than its lines for them take with paths as long as a manifest's text. A record past
// either is none of ours.
struct RecordLimits {
    size_t files = kManifestMostEntries;
    uint64_t pathBytes = kManifestLimitBytes;
};

// The files of release that a record can hold: those the path rule allows, with a
// crc to judge them by and readable checks. Each gets its size from the entry; for an
// entry without one, call FillSizes once the files are in place.
std::vector<RecordedFile> RecordableFiles(const std::list<FileEntry>& release, const std::string& installDir,
                                          const std::string& programPath);
// Takes the size of each file whose entry gave none from learned (the bytes this run
// installed, by path) or else from the folder; a file that cannot be looked at is left
// out, so it is never judged by a size it did not have.
void FillSizes(std::vector<RecordedFile>& files, const std::string& installDir,
               const std::unordered_map<std::string, uint64_t>& learned);

// The record in installDir. True with files empty and found false when there is none
// (a folder updated before records, or never fully). False, with the reason as the end
// of a sentence in problem, when one is there that cannot be shown to be the one this
// updater wrote for this folder with key (an earlier version's, another folder's,
// anyone else's, another kind of file, a line it cannot read, past limits). Makes no key.
bool ReadReleaseRecord(const std::string& installDir, RecordKey& key, std::vector<RecordedFile>& files, bool& found,
                       std::string& problem, const RecordLimits& limits = RecordLimits());
// Replaces the record with files through a temporary name, making the key on first
// need; false with the reason in error. Writes nothing when the record already says
// exactly that, or when key names no file.
bool KeepReleaseRecord(const std::string& installDir, RecordKey& key, const std::vector<RecordedFile>& files,
                       std::string& error);
