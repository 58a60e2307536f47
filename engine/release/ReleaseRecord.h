// The release that a run brought fully into the installation folder, written down so
// that the next run can tell which files a newer release dropped (DroppedFiles) and
// which of them it may reuse (MovedFiles). One line a file: its path inside the folder
// as the path rule resolves it, its size, CRC-32 and SHA-256 where the manifest had
// one. Written through a temporary name like the release state, read and written by
// the Updater on the update worker thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileList.h"

struct RecordedFile {
    std::string path; // inside the installation folder, "/" between folders
    uint64_t size = 0;
    uint32_t crc = 0;
    std::string sha256; // lowercase hex, or empty
    bool sized = true;  // false until FillSizes looked, for an entry without a size; never written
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
// of a sentence in problem, when one is there that this program did not write as it
// stands (another kind of file, a line it cannot read, larger than any it writes).
bool ReadReleaseRecord(const std::string& installDir, std::vector<RecordedFile>& files, bool& found,
                       std::string& problem);
// The record's text, as written and read back.
std::string ReleaseRecordText(const std::vector<RecordedFile>& files);
// Replaces the record with files through a temporary name; false with the reason in
// error. Writes nothing when the record already says exactly that.
bool KeepReleaseRecord(const std::string& installDir, const std::vector<RecordedFile>& files, std::string& error);
