// Whether the bytes received for an entry are the ones its manifest lists: size,
// CRC-32 and SHA-256, as far as the entry gives them. The updater checks every
// download with it before it may replace a file; the publisher's check judges mirrors
// with it.
#pragma once

#include <cstdint>
#include <string>

#include "FileDigest.h"
#include "FileList.h"

// The digest must have been made with a SHA-256 where the entry has one.
// Empty when everything matches; otherwise the line that says what differs.
std::string EntryMismatch(const FileEntry& entry, const FileDigest& received);

// A download of this entry can be judged, so what arrived of it may be kept and continued.
bool EntryCheckable(const FileEntry& entry);

// Whether bytes of this entry left in place (the file's start, from an earlier or a
// failed attempt) stay for the next attempt to continue: only where the entry can be
// checked, only some and no more than its size, and never after the disk refused a
// write (a full disk gets its space back). The whole download and the delta both ask
// it when they open a leftover and when an attempt fails.
bool KeepsLeftover(const FileEntry& entry, uint64_t bytes, bool writeRefused);

// The SHA-256 the digest of a download of this entry needs.
FileDigest::Sha256Mode Sha256ModeFor(const FileEntry& entry);
