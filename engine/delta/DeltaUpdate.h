// One delta attempt of an outdated file on one HTTP mirror: fetches the file's block
// map, checks it against the entry, finds the blocks the old local copy holds (at any
// offset) and copies them into the replacement, then fetches the rest as byte ranges,
// neighbours merged, a few at a time. A leftover of an earlier attempt (which may have
// gaps anywhere, if that one was killed) gives the blocks of it that match the map.
// The result is checked whole by the FileDownload that drives it, exactly as a whole
// download. Whatever a delta cannot do here (no map, a map that fails its check or
// does not fit in memory, a range the server refuses, cuts short or answers with
// another part or the whole file) it hands back as Whole, so that the file is fetched
// whole from the same mirror. A big file may also be spread over several HTTP mirrors
// (SpreadMirrors): its ranges, cut into pieces, are handed to each mirror as it finishes
// one, every block checked against the map as it lands, and a mirror whose bytes fail
// or that stops serving is dropped for the file while the others take its pieces; once
// no piece is left to hand out, a mirror with room takes a second copy of the piece in
// flight with the most left, and whichever copy lands first stops the other, so that a
// slow or stalled mirror does not hold the file up. This needs no old copy. Called from the DownloadScheduler's Run, on its thread.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BlockMap.h"
#include "Download.h"
#include "FileDigest.h"
#include "FileList.h"
#include "MessageCallback.h"
#include "RangeSink.h"
#include "ReplacementFile.h"
#include "Transfer.h"

// Another local file whose blocks a delta may take beside the old copy at its own path:
// one the release dropped (a pak renamed to a new version's name), read once per delta.
struct DeltaSeed {
    std::string path;    // resolved
    std::string shownAs; // inside the installation, for the status line
};

// Ranges of one file in flight at once, and the most requests one file makes.
constexpr int kRangesInFlight = 4;
constexpr size_t kMostRanges = 256;
// The smallest file spread over several mirrors unless the run says otherwise: below
// it, the extra requests and connections cost more than a second mirror brings.
constexpr uint64_t kDefaultSpreadMinBytes = 32ull << 20;
// Ranges in flight per mirror of a spread file: one follows another without a pause.
constexpr int kSpreadRangesPerMirror = 2;
// Pieces per mirror a spread file is cut into, so that faster mirrors can take more.
constexpr uint64_t kSpreadPiecesPerMirror = 16;

class DeltaUpdate {
public:
    enum class Step {
        Running, // transfers in flight
        Ready,   // every byte is in the replacement: check it and install it
        Whole,   // a delta cannot do it here: fetch it whole from this mirror
        Failed,  // failed as a whole download's transfer would have: Failure says how
    };

    // The entry names a map with its size and SHA-256, the mirror speaks HTTP and an
    // old copy is there to take blocks from, at path or among seeds.
    // spread: the file is spread over several mirrors, so no old copy is needed.
    static bool Possible(const FileEntry& entry, const std::string& path, const std::string& mirror,
                         const std::vector<DeltaSeed>* seeds = nullptr, bool spread = false);
    // The run's other mirrors an attempt on mirror spreads the file over: every HTTP(S)
    // one, when the file is at least minBytes, has a map and mirror speaks HTTP too;
    // empty when it is fetched from mirror alone.
    static std::vector<std::string> SpreadMirrors(const FileEntry& entry, const std::string& mirror,
                                                  const std::list<std::string>& mirrors, uint64_t minBytes);

    // seeds, when given, is borrowed and must outlive the delta.
    DeltaUpdate(const FileEntry& entry, std::string path, std::string shownAs, bool resume,
                const std::vector<DeltaSeed>* seeds = nullptr);
    ~DeltaUpdate();
    DeltaUpdate(const DeltaUpdate&) = delete;
    DeltaUpdate& operator=(const DeltaUpdate&) = delete;

    // Before Begin: the other mirrors (SpreadMirrors) that take ranges beside the attempt's.
    void SpreadOver(const std::vector<std::string>& mirrors);
    // Adds the map's transfer.
    void Begin(Download::Transfers& transfers, const std::string& mirror);
    Step End(Download::Transfers& more, TransferHandle& handle, const TransferOutcome& outcome, bool refusalPossible,
             MessageCallback report);
    // After Failed: what the attempt's failure means for the file.
    Download::Next Failure() const { return m_failureNext; }
    // The last problem this attempt reported, for the file's outcome; empty: none.
    const std::string& Problem() const { return m_problem; }

    // After Ready: reads the replacement back into digest; false when it cannot.
    bool Digest(FileDigest& digest);
    std::unique_ptr<ReplacementFile> TakeFile() { return std::move(m_file); }

    // What the attempt fetches, once its plan stands (the map and the missing ranges).
    std::optional<uint64_t> ExpectedBytes() const { return m_planned; }
    // What its transfers that ended brought.
    uint64_t BytesFetched() const { return m_fetched; }
    uint64_t BytesReused() const { return m_reused; }
    // The seeds (not the old copy at its own path) that gave blocks, as shown.
    const std::vector<std::string>& ReusedFrom() const { return m_reusedFrom; }

private:
    static constexpr size_t kNoTwin = static_cast<size_t>(-1);
    struct Range {
        uint64_t start = 0, end = 0;
        TransferHandle* handle = nullptr;
        size_t source = 0; // of the transfer in flight
        std::unique_ptr<RangeSink> sink;
        bool done = false;
        size_t twin = kNoTwin; // the other copy of the same piece, while both are wanted
        bool retired = false;  // a second copy that failed while the first went on
    };
    // A mirror ranges come from: the attempt's first, then those the file is spread over.
    struct Source {
        std::string url;
        int inFlight = 0;
        int most = kRangesInFlight; // fewer once its server turned one away
        bool dropped = false;       // for this file: its bytes failed, or it stopped serving
    };

    Step MapArrived(Download::Transfers& more, const TransferOutcome& outcome, bool refusalPossible,
                    MessageCallback report);
    Step Plan(Download::Transfers& more, MessageCallback report);
    bool OpenReplacement(MessageCallback report);
    void KeepLeftoverBlocks(std::vector<bool>& wanted);
    bool CopyOldBlocks(std::vector<bool>& wanted, MessageCallback report);
    void StartRanges(Download::Transfers& more);
    void StartRange(size_t index, size_t source, TransferHandle& handle);
    // The piece in flight on another source that a second copy on source should take,
    // or kNoTwin.
    size_t TwinFor(size_t source) const;
    Step RangeEnded(Download::Transfers& more, Range& range, const TransferOutcome& outcome, bool refusalPossible,
                    MessageCallback report);
    // A failed range goes again, unless its other copy is still in flight.
    void Again(Range& range);
    // Drops a source that failed a range, when another one is left to take its pieces.
    bool DropSource(const Range& range, const TransferOutcome& outcome, MessageCallback report);
    bool Spreading() const { return m_sources.size() > 1; }
    Step Settle(MessageCallback report);
    Step Fail(const TransferOutcome& outcome, bool refusalPossible, MessageCallback report);
    uint64_t CompletePrefix() const;
    // Reports a problem of this attempt's and keeps it for Problem().
    void ReportProblem(MessageCallback report, const std::string& text);

    FileEntry m_entry;
    std::string m_path;
    std::string m_shownAs;
    std::string m_mirror;
    std::vector<Source> m_sources;
    bool m_resume;
    MemorySink m_mapSink;
    TransferHandle* m_mapHandle = nullptr;
    BlockMap m_map;
    std::unique_ptr<ReplacementFile> m_file;
    std::vector<Range> m_ranges;
    size_t m_nextRange = 0;        // the first range never started
    size_t m_pieces = 0;           // the ranges planned; second copies follow them
    std::deque<size_t> m_again;    // ranges a busy server turned away, started first
    int m_inFlight = 0;
    bool m_rangesIgnored = false; // a range failed in a way a whole download may not
    // A range came back as asked: until then one goes at a time, and a whole body sent
    // for it is the download, so that a server without ranges costs no more than the file.
    bool m_rangesShown = false;
    std::optional<TransferOutcome> m_failure;
    bool m_failureRefusable = false;
    Download::Next m_failureNext = Download::Next::NextMirror;
    std::optional<uint64_t> m_planned;
    uint64_t m_fetched = 0;
    uint64_t m_reused = 0;
    const std::vector<DeltaSeed>* m_seeds;
    std::vector<std::string> m_reusedFrom;
    std::string m_problem;
};
