// The engine of one update run: fetches and parses the manifest (one entry a file: a
// repeat is dropped, a file listed with conflicting checks refused), then downloads every
// outdated file from the first mirror that delivers it, several at once, checks each
// against the manifest's CRC-32, size and SHA-256, and only then lets it replace the local copy.
// With a publisher's key, a manifest counts only with its detached signature. Created on
// the main thread (its constructor starts the transfer library, its destructor ends
// that start), then used and destroyed on the update worker thread. Reports text
// through a MessageCallback and never touches a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "DeltaUpdate.h"
#include "DuplicateEntries.h"
#include "FileList.h"
#include "FileOutcome.h"
#include "FolderLock.h"
#include "FtpTlsTrust.h"
#include "ManifestShape.h"
#include "MessageCallback.h"
#include "RecordKey.h"
#include "Transfer.h"
#include "TransferShare.h"

// A signature is one line of 88 characters; anything much longer is not one.
constexpr uint64_t kSignatureLimitBytes = 4096;
// Transfers in flight at once, as curl --parallel and aria2 use by default; 1 fetches
// the files one after another.
constexpr int kDefaultMaxTransfers = 8;
constexpr int kMostTransfers = 64;

// Removes what an update of the running program moved aside (Windows cannot replace a
// running program in place); at the start of the program, before any run.
void RemoveReplacedProgram();

class Updater {
public:
    // Resolves every local path against the working directory of this moment, so a
    // later change of directory cannot redirect the run.
    Updater();
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Takes the installation folder for this run, so that a second run there changes
    // nothing; UpdateFiles, and FetchManifest with a key, take it themselves when it is
    // not held yet. False, reported, when another run holds it or it cannot be taken.
    bool LockInstallFolder(MessageCallback report);

    // With a key set, also fetches url + ".sig" and parses the manifest only when that
    // is the key's signature of the exact bytes received, and then only a release no
    // older than the one accepted here before and not past its expiry. The progress
    // functor answering false cancels the fetch, with no report.
    bool FetchManifest(TransferProgressFunctor* progress, const std::string& url, MessageCallback report);
    // True once the whole list was gone through, whether or not every file updated;
    // false only when no transfer could be set up at all. The progress functor answering
    // false cancels the pass: what arrived stays for the next run to continue.
    bool UpdateFiles(TransferProgressFunctor* progress, MessageCallback report);
    // The progress functor cancelled the fetch or the file pass.
    bool Cancelled() const { return m_cancelled; }
    // False when FetchManifest accepted a newer signed release but could not write it
    // down in the folder's state (said through the callback): the run did not finish
    // cleanly, whatever its files did.
    bool StateKept() const { return m_stateKept; }

    // Files installed, each after it passed its checks.
    int FilesFetched() const { return m_filesFetched; }
    int FileCount() const { return static_cast<int>(m_fileList.files.size()); }
    // Bytes the file pass received, failed attempts included.
    uint64_t BytesFetched() const { return m_bytesFetched; }
    // Files that the release dropped and the run removed (DroppedFiles).
    int FilesRemoved() const { return m_filesRemoved; }
    // Not empty: every file that a release dropped stays, and the lines say why (the
    // player's setting that asked for it).
    void KeepDroppedFiles(const std::string& reason) { m_keepDropped = reason; }

    void SetTransferLimits(const TransferLimits& limits) { m_limits = limits; }
    // Clamped to 1 .. kMostTransfers.
    void SetMaxTransfers(int count);
    // The most bytes a second the run's transfers receive, all of them together (0: no
    // limit; at least kLeastRateLimit); before the run's first transfer.
    void SetRateLimit(uint64_t bytesPerSecond) { m_rateLimit = bytesPerSecond; }
    // The smallest file with a block map fetched from several HTTP mirrors at once.
    void SetSpreadMinBytes(uint64_t bytes) { m_spreadMinBytes = bytes; }
    // Where this user's key for the release record is kept (made on first need): only a
    // record made with it counts. None set: no record is read as ours or written.
    void SetRecordKeyFile(const std::string& path) { m_recordKey = std::make_unique<RecordKey>(path); }
    // The publisher's public key as one base64 line; empty: manifests are not signed.
    void SetManifestKey(const std::string& publicKeyText) { m_manifestKey = publicKeyText; }
    const std::string& InstallDirectory() const { return m_installDir; }
    // Off for a fetch that installs nothing (the publisher's check): a signed manifest
    // is then judged without the folder's lock and state, its expiry still counted.
    void UseFolderState(bool use) { m_useFolderState = use; }
    // What UpdateFiles would do with the manifest FetchManifest read, writing nothing:
    // each file it would fetch, take from a file the release dropped, remove or keep
    // (removals as after a run that brings every file in), or refuse as the manifest
    // gives it conflicting checks. detail: for Take the file it comes from, for Keep
    // and Refuse why.
    enum class Foreseen { Download, Take, Remove, Keep, Refuse };
    struct ForeseenFile {
        const std::string& shownAs;
        Foreseen what;
        const std::string& detail;
    };
    void Foresee(MessageCallback report, const std::function<void(const ForeseenFile&)>& each);
    // Set before UpdateFiles: hears, on its thread, how each file it tried ended.
    void SetFileOutcomes(FileOutcomeCallback outcomes) { m_fileOutcomes = std::move(outcomes); }

    // The entries FetchManifest found listed twice (MergeDuplicateEntries): the repeats
    // it dropped and the files it refuses for conflicting checks.
    const MergedEntries& Merged() const { return m_merged; }

    // Read by the run after a successful fetch: version, change log, notes.
    FileList m_fileList;

private:
    struct ManifestTransfer;
    // Not empty: why the files a release dropped stay (the player's setting, or the release's).
    std::string DroppedKeepReason() const;
    // FetchManifest's steps, in its order; each false one has said why (or, for a
    // cancel, set m_cancelled).
    // Takes the folder (where its state counts), checks the key, reads the accepted sequence.
    bool PrepareSignedFetch(uint64_t& installed, MessageCallback report);
    bool TransferManifest(TransferProgressFunctor* progress, const std::string& url, bool withSignature,
                          ManifestTransfer& transfer, MessageCallback report);
    bool ManifestArrived(const ManifestTransfer& transfer, const std::string& url, MessageCallback report);
    bool SignatureAccepted(const std::string& text, const ManifestTransfer& transfer, MessageCallback report) const;
    // The shape check and the parse, into m_fileList.
    bool ParseManifest(std::string text, const std::string& url, MessageCallback report);
    // The judgement of the release against installed and the clock; keeps its sequence.
    bool AcceptSignedRelease(uint64_t installed, MessageCallback report);
    // The run's share of connections; throws curlpp::RuntimeError when it cannot be made.
    TransferShare& Share();

    int m_filesFetched = 0;
    uint64_t m_bytesFetched = 0;
    int m_filesRemoved = 0;
    MergedEntries m_merged;
    std::string m_keepDropped;
    std::string m_installDir;
    TransferLimits m_limits;
    FtpTlsTrust m_ftpTrust; // the manifest's server and the mirrors alike
    int m_maxTransfers = kDefaultMaxTransfers;
    uint64_t m_rateLimit = 0;
    uint64_t m_spreadMinBytes = kDefaultSpreadMinBytes;
    std::string m_manifestKey;
    FileOutcomeCallback m_fileOutcomes;
    FolderLock m_lock;
    std::unique_ptr<RecordKey> m_recordKey = std::make_unique<RecordKey>();
    bool m_useFolderState = true;
    bool m_cancelled = false;
    bool m_stateKept = true;
    // The manifest's URL when it came as a stream of a multiplexed connection.
    std::string m_multiplexedManifest;
    // The manifest's URL once it arrived: its login worked on that server.
    std::string m_loggedInManifest;
    // The run's pool of connections, made at the first transfer (Share()); reset before
    // the transfer library stops.
    std::unique_ptr<TransferShare> m_share;
};
