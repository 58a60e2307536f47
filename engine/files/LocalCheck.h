// The local check: which manifest entries already have their current file in the
// installation. FileList::RemoveUpToDateFiles, on the update worker thread, calls it;
// that entry point is defined beside it, so that the manifest's library reads no file.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "FileList.h"

// Drops every entry whose local copy, resolved against installDir, exists and has the
// listed CRC-32. Entries that are missing, unreadable or refused stay, in order, and so
// do conflicting ones, whatever the file holds. A long list is read on a few threads at once.
void DropCurrentEntries(std::list<FileEntry>& files, const std::string& installDir);

// The CRC-32 of a regular file (CrcOfFile: a big one in pieces at once); false when
// path cannot be opened as one, or was cut while it was read.
bool ComputeFileCrc(const std::string& path, uint32_t& crc);
