/*
 * Drops the manifest entries whose local file already has the listed CRC-32: worker threads fill
 * one flag per entry by its place in the list, then the calling thread erases the flagged entries
 * in order.
 */
#include "LocalCheck.h"

#include <iterator>
#include <string>
#include <vector>

#include "DigestFile.h"
#include "LocalPath.h"
#include "ReadEachAtOnce.h"

bool ComputeFileCrc(const std::string& path, uint32_t& crc)
{
    return CrcOfFile(path, crc);
}

void DropCurrentEntries(std::list<FileEntry>& files, const std::string& installDir)
{
    // Which entries are current, by their place in the list.
    std::vector<const FileEntry*> entries;
    entries.reserve(files.size());
    for (const FileEntry& entry : files)
        entries.push_back(&entry);
    // char, not bool: each thread writes only its own element, which vector<bool> would pack into
    // shared bits.
    std::vector<char> current(entries.size(), 0);
    const std::string programPath = RunningProgramPath(); // its code files stay, to be refused
    ReadEachAtOnce(entries.size(), ReadingThreads(entries.size()), [&](size_t place, unsigned) {
        thread_local std::string path; // one a thread, reused for all its files
        const FileEntry& entry = *entries[place];
        uint32_t crc = 0;
        // A conflicting entry never counts as current, and a refused, missing or unreadable path
        // leaves its flag at 0.
        current[place] = !entry.conflicting && ResolveLocalPath(installDir, programPath, entry.localpath, entry.name, path)
                         && ComputeFileCrc(path, crc) && crc == entry.crc;
    });
    size_t place = 0;
    // place advances once per entry, erased or kept, so it stays the index of `it` in current.
    for (auto it = files.begin(); it != files.end(); ++place)
        it = current[place] ? files.erase(it) : std::next(it);
}

void FileList::RemoveUpToDateFiles(const std::string& installDir)
{
    DropCurrentEntries(files, installDir);
}

void FileList::RemoveUpToDateFiles()
{
    RemoveUpToDateFiles(CurrentDirectory());
}
