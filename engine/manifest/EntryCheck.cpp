/*
 * Compares a download's digest with its manifest entry, size first, then CRC-32, then SHA-256, and
 * reports only the first difference. The other functions use the same entry fields to decide
 * whether a download can be judged, whether its partial bytes stay and whether a SHA-256 must be
 * computed.
 */
#include "EntryCheck.h"

std::string EntryMismatch(const FileEntry& entry, const FileDigest& received)
{
    if (entry.size && received.Bytes() != *entry.size)
        return entry.name + " has the wrong size: " + std::to_string(received.Bytes()) + " bytes received, " +
               std::to_string(*entry.size) + " expected.";
    if (entry.crc != 0 && received.Crc() != entry.crc)
        return entry.name + " failed its check: CRC-32 " + std::to_string(received.Crc()) + " received, " +
               std::to_string(entry.crc) + " expected.";
    if (!entry.sha256.empty()) {
        const std::string sha256 = received.Sha256Hex();
        if (sha256 != entry.sha256)
            return entry.name + " failed its check: SHA-256 " + sha256 + " received, " + entry.sha256 + " expected.";
    }
    return std::string();
}

bool EntryCheckable(const FileEntry& entry)
{
    return entry.crc != 0 || !entry.sha256.empty();
}

bool KeepsLeftover(const FileEntry& entry, uint64_t bytes, bool writeRefused)
{
    // For example, 300 bytes of a 1000-byte entry with a CRC stay; 1200 bytes, or any bytes after
    // a refused write, do not.
    return !writeRefused && bytes > 0 && EntryCheckable(entry) && (!entry.size || bytes <= *entry.size);
}

FileDigest::Sha256Mode Sha256ModeFor(const FileEntry& entry)
{
    return entry.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::Beside;
}
