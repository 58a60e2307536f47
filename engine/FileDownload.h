// One outdated file on its way in: its attempts on the mirrors, one at a time, each
// checked against the manifest's CRC-32, size and SHA-256 before it may replace the local copy,
// and continued from a leftover where that can be checked. Begin sets a handle up for
// the next attempt; after the transfer, End judges it and says what comes next. The
// Updater drives it on the update worker thread.
#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

#include "DownloadSink.h"
#include "FileList.h"
#include "MessageCallback.h"
#include "ReplacementFile.h"
#include "Transfer.h"

class FileDownload {
public:
    enum class Next {
        Installed,    // the file passed its checks and replaced the local copy
        SameMirror,   // a continued attempt failed: fetch it whole from the same mirror
        NextMirror,   // this mirror did not deliver; its failure is reported
        Refused,      // the server turned an extra connection away: try again later
        LocalFailure, // the file cannot be written here (reported): no mirror can help
    };

    // An empty path (one the path rule refused, refusal saying why) gives the file up
    // at its first turn, as does an entry whose checks cannot be read.
    FileDownload(const FileEntry& entry, std::string path, std::string shownAs, std::string installDir,
                 std::string refusal = std::string());

    // Prepares the handle for an attempt on mirror; LocalFailure or NextMirror (both
    // reported) when there is nothing to transfer.
    bool Begin(TransferHandle& handle, const std::string& mirror, MessageCallback report, Next& failure);
    // Judges the attempt that ended with code. refusalPossible: other transfers to the
    // same server were running, so a "too many connections" answer is not final.
    Next End(TransferHandle& handle, CURLcode code, bool refusalPossible, MessageCallback report);

    const FileEntry& Entry() const { return m_entry; }
    // The local file as SameFileKey gives it: one download at a time per key.
    const std::string& Key() const { return m_key; }
    size_t m_mirror = 0; // the mirror of the next attempt, an index into the manifest's list

private:
    FileEntry m_entry;
    std::string m_path;
    std::string m_key;
    std::string m_shownAs;
    std::string m_installDir;
    std::string m_refusal;
    bool m_resume;            // continue a leftover; off after a continued attempt failed
    bool m_announced = false; // "Downloading" said for this mirror
    bool m_continued = false;
    bool m_foldersMade = false;
    std::unique_ptr<ReplacementFile> m_file;
    std::unique_ptr<DownloadSink> m_sink;
};
