// Whether the bytes received for an entry are the ones its manifest lists: size,
// CRC-32 and SHA-256, as far as the entry gives them. The updater checks every
// download with it before it may replace a file; the publisher's check judges mirrors
// with it.
#pragma once

#include <string>

#include "FileDigest.h"
#include "FileList.h"

// The digest must have been made with a SHA-256 where the entry has one.
// Empty when everything matches; otherwise the line that says what differs.
std::string EntryMismatch(const FileEntry& entry, const FileDigest& received);

// A download of this entry can be judged, so what arrived of it may be kept and continued.
bool EntryCheckable(const FileEntry& entry);

// The SHA-256 the digest of a download of this entry needs.
FileDigest::Sha256Mode Sha256ModeFor(const FileEntry& entry);
