// One outdated file on its way in: its attempts on the mirrors, checked against the
// manifest's CRC-32, size and SHA-256 before it may replace the local copy, and
// continued from a leftover where that can be checked. An attempt fetches the file
// whole in one transfer, or, where the entry has a block map and the mirror speaks
// HTTP, as a DeltaUpdate from the old copy, spread over the run's HTTP mirrors when the
// file is big enough; a delta that cannot finish on a mirror gives way to a whole
// download there. The DownloadScheduler drives it on the update
// worker thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Download.h"
#include "DeltaUpdate.h"
#include "DownloadSink.h"
#include "FileList.h"
#include "FileOutcome.h"
#include "MessageCallback.h"
#include "ReplacementFile.h"
#include "Transfer.h"

class FileDownload : public Download {
public:
    // An empty path (one the path rule refused, refusal saying why) gives the file up
    // at its first turn, as does an entry whose checks cannot be read. entry and
    // installDir are borrowed (the updater's list and folder) and must outlive the
    // download: a run of a million files keeps no second copy of either.
    FileDownload(const FileEntry& entry, std::string path, std::string shownAs, const std::string& installDir,
                 std::string refusal = std::string());

    // Done: the file passed its checks and replaced the local copy. GiveUp: it cannot
    // be written here, so no mirror can help.
    bool Begin(Transfers& transfers, const std::string& mirror, MessageCallback report, Next& failure) override;
    Next End(Transfers& more, TransferHandle& handle, const TransferOutcome& outcome, bool refusalPossible,
             MessageCallback report) override;
    // "Unable to update NAME"
    void GiveUp(MessageCallback report) override;
    const std::string& Key() const override { return m_key; }
    std::optional<uint64_t> ExpectedBytes() const override;
    std::optional<uint64_t> BytesFetched() const override;
    // The entry is the running updater itself: replaced so that it goes on running,
    // with a line that says the new version starts next time.
    void MarkAsRunningProgram() { m_runningProgram = true; }
    // Files a delta may take blocks from beside the old copy (DeltaSeed); borrowed, they
    // must outlive the download.
    void UseSeeds(const std::vector<DeltaSeed>& seeds) { m_seeds = &seeds; }
    // The run's mirrors, borrowed (the updater's list): a file with a map of at least
    // spreadMinBytes comes from all its HTTP ones at once.
    void SpreadOver(const std::list<std::string>& mirrors, uint64_t spreadMinBytes)
    {
        m_mirrors = &mirrors;
        m_spreadMinBytes = spreadMinBytes;
    }
    // Borrowed (the updater's): hears this file's end once, installed or given up.
    void ReportOutcomeTo(const FileOutcomeCallback& outcomes) { m_outcomes = &outcomes; }

private:
    Next Install(ReplacementFile& file, const FileDigest& received, MessageCallback report, FileResult result);
    Next DeltaEnded(Transfers& more, TransferHandle& handle, const TransferOutcome& outcome, bool refusalPossible,
                    MessageCallback report);
    // Reports a problem of this file's and keeps it as the reason of a later give-up.
    void ReportProblem(MessageCallback report, const std::string& text);
    void Outcome(FileResult result, std::optional<uint64_t> installedBytes = std::nullopt) const;

    const FileEntry& m_entry;
    std::string m_path;
    std::string m_key;
    std::string m_shownAs;
    const std::string& m_installDir;
    std::string m_refusal;
    bool m_resume;            // continue a leftover; off after a continued attempt failed
    bool m_announced = false; // "Downloading" said for this mirror
    bool m_continued = false;
    int m_failedContinuations = 0; // continued attempts that failed, this run
    bool m_foldersMade = false;
    bool m_runningProgram = false;
    std::unique_ptr<ReplacementFile> m_file;
    std::unique_ptr<DownloadSink> m_sink;
    std::unique_ptr<DeltaUpdate> m_delta; // the attempt in flight, when it is a delta
    std::string m_mirror;                 // of the attempt in flight
    std::string m_wholeOn;                // the mirror where a delta gave way: whole there
    std::optional<uint64_t> m_fetchedAsDelta; // the bytes a delta that landed planned to fetch
    const std::vector<DeltaSeed>* m_seeds = nullptr;
    const std::list<std::string>* m_mirrors = nullptr;
    uint64_t m_spreadMinBytes = kDefaultSpreadMinBytes;

    std::string m_problem;                    // the last one said for this file
    const FileOutcomeCallback* m_outcomes = nullptr;
};
