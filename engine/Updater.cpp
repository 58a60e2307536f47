#include "Updater.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BusyPause.h"
#include "DownloadScheduler.h"
#include "DroppedFiles.h"
#include "DuplicateEntries.h"
#include "FileDownload.h"
#include "LocalPath.h"
#include "ManifestShape.h"
#include "ManifestSignature.h"
#include "MovedFiles.h"
#include "ReleaseState.h"
#include "ReplacementFile.h"
#include "SystemProxy.h"
#include "UrlName.h"

namespace {

constexpr const char* kSignatureSuffix = ".sig";

// The manifest's host and path for a message: no scheme, no login.
std::string ManifestPlace(const std::string& url)
{
    const std::string shown = WithoutLogin(url);
    const size_t schemeEnd = shown.find("://");
    return schemeEnd == std::string::npos ? shown : shown.substr(schemeEnd + 3);
}

// Runs one step that talks to libcurl; its failure text goes to the callback unchanged.
// The transfer layer's errors are curlpp's, which are std::runtime_error and
// std::logic_error: only transfer/ includes libcurl.
template <typename Step> bool Guarded(MessageCallback report, Step step)
{
    try {
        step();
        return true;
    } catch (const std::runtime_error& error) {
        Report(report, error.what());
    } catch (const std::logic_error& error) {
        Report(report, error.what());
    }
    return false;
}

// One transfer, asked again after a pause while the server says it is busy, as a file's
// is; an answer to stop during a pause ends it as a cancelled transfer.
TransferOutcome PerformPatiently(TransferHandle& handle, const std::string& url, FtpTlsTrust& ftpTrust, long ftpTls,
                                 TransferProgressFunctor* progress, MessageCallback report)
{
    for (int refusals = 0;;) {
        TransferOutcome outcome = ftpTrust.Perform(handle, ftpTls, report);
        if (!IsRefusal(outcome, MayWaitOutBusy(refusals)))
            return outcome;
        const auto pause = BusyPause(++refusals, outcome.retryAfterSeconds);
        Report(report, BusyLine(HostOf(url), pause));
        if (!PauseUntil(std::chrono::steady_clock::now() + pause, progress))
            return {TransferEnd::Aborted, outcome.responseCode, 0, "Callback aborted"};
    }
}

// The publisher's tool signs a digest for every file; without one, a forged file with
// the right CRC-32 would pass, so such an entry of a signed manifest is not installed.
void RefuseEntriesWithoutDigest(FileList& manifest)
{
    const auto noDigest = std::make_shared<const std::string>("it has no sha256 in a signed manifest");
    for (FileEntry& entry : manifest.files) {
        if (entry.sha256.empty() && !entry.unreadable)
            entry.unreadable = noDigest;
    }
}

void InstallProgress(TransferHandle& handle, TransferProgressFunctor* progress)
{
    // Without a functor libcurl would draw its own meter on standard error.
    if (progress == nullptr)
        return;
    handle.ProgressOn();
    handle.SetProgressFunctor(*progress);
}

} // namespace

Updater::Updater() : m_installDir(CurrentDirectory())
{
    StartTransferLibrary();
}

Updater::~Updater()
{
    m_share.reset(); // libcurl still runs for the share's last connections
    StopTransferLibrary();
}

TransferShare& Updater::Share()
{
    if (!m_share) {
        m_share = std::make_unique<TransferShare>();
        if (m_rateLimit > 0)
            m_share->LimitRate(m_rateLimit);
    }
    return *m_share;
}

bool Updater::LockInstallFolder(MessageCallback report)
{
    std::string error;
    switch (m_lock.Acquire(m_installDir, error)) {
    case FolderLock::Result::Locked:
        return true;
    case FolderLock::Result::Busy:
        Report(report, "Another update is running in this folder; this one changes nothing. Try again when it has finished.");
        return false;
    case FolderLock::Result::Failed:
        Report(report, error);
        return false;
    }
    return false;
}

// The manifest's transfer and, for a signed one, its signature's; each sink holds
// every byte received.
struct Updater::ManifestTransfer {
    MemorySink manifest{kManifestLimitBytes};
    MemorySink signature{kSignatureLimitBytes};
    TransferOutcome manifestEnd, signatureEnd;
};

bool Updater::FetchManifest(TransferProgressFunctor* progress, const std::string& url, MessageCallback report)
{
    const bool signedManifest = !m_manifestKey.empty();
    const std::string systemProxy = AdoptSystemProxy();
    if (!systemProxy.empty())
        Report(report, systemProxy);
    uint64_t installed = 0;
    if (signedManifest && !PrepareSignedFetch(installed, report))
        return false;
    ManifestTransfer transfer;
    if (!TransferManifest(progress, url, signedManifest, transfer, report) || !ManifestArrived(transfer, url, report))
        return false;
    // Checked over every byte received, also any after a NUL that the parser never reads.
    std::string text = transfer.manifest.Take();
    if (signedManifest && !SignatureAccepted(text, transfer, report))
        return false;
    if (!ParseManifest(std::move(text), url, report))
        return false;
    if (signedManifest) {
        if (!AcceptSignedRelease(installed, report))
            return false;
        RefuseEntriesWithoutDigest(m_fileList);
    }
    // One entry a file from here on, so that the run and --check go by one list.
    m_merged = MergeDuplicateEntries(m_fileList.files, m_installDir, RunningProgramPath());
    m_fileList.WriteSummary(std::cout);
    return true;
}

bool Updater::PrepareSignedFetch(uint64_t& installed, MessageCallback report)
{
    // A signed manifest is judged against the folder's state, which only the run that
    // holds the folder may read and write; an unsigned fetch touches nothing here.
    if (m_useFolderState && !LockInstallFolder(report))
        return false;
    if (!IsPublicKeyText(m_manifestKey)) {
        Report(report, "The updater's manifest key is not a valid public key.");
        return false;
    }
    // A state that cannot be read refuses before anything is fetched: read as 0, it
    // would let any older signed release in again.
    std::string stateProblem;
    if (m_useFolderState && !AcceptedSequence(m_installDir, installed, stateProblem)) {
        Report(report, stateProblem);
        return false;
    }
    return true;
}

bool Updater::TransferManifest(TransferProgressFunctor* progress, const std::string& url, bool withSignature,
                               ManifestTransfer& transfer, MessageCallback report)
{
    return Guarded(report, [&] {
        TransferHandle handle;
        // Its connection stays in the share for the files that follow.
        handle.Share(Share());
        handle.SetUrl(url);
        handle.SetWriteFunctor(transfer.manifest);
        handle.SetHeaderFunctor(std::make_unique<DiscardHeaderFunctor>());
        handle.SetDebugFunctor(std::make_unique<DebugLogFunctor>());
        InstallProgress(handle, progress);
        handle.SetSafetyLimits(m_limits);
        handle.SetMaxFileSize(kManifestLimitBytes);
        // A text compresses well; the sink's limit holds for the decoded bytes.
        handle.AcceptCompressedBody(true);
        transfer.manifestEnd = PerformPatiently(handle, url, m_ftpTrust, m_limits.ftpTls, progress, report);
        m_multiplexedManifest = transfer.manifestEnd.multiplexed ? url : std::string();
        m_loggedInManifest = transfer.manifestEnd.end == TransferEnd::Complete ? url : std::string();
        if (transfer.manifestEnd.end != TransferEnd::Complete || !withSignature)
            return;
        // The same handle, so the connection (and its FTP login) serves the signature too.
        handle.SetUrl(url + kSignatureSuffix);
        handle.SetWriteFunctor(transfer.signature);
        handle.SetMaxFileSize(kSignatureLimitBytes);
        handle.AcceptCompressedBody(false);
        transfer.signatureEnd =
            PerformPatiently(handle, url + kSignatureSuffix, m_ftpTrust, m_limits.ftpTls, progress, report);
    });
}

bool Updater::ManifestArrived(const ManifestTransfer& transfer, const std::string& url, MessageCallback report)
{
    if (transfer.manifestEnd.end == TransferEnd::Aborted || transfer.signatureEnd.end == TransferEnd::Aborted) {
        m_cancelled = true; // the caller asked for it: nothing to report
        return false;
    }
    if (transfer.manifestEnd.end == TransferEnd::Complete)
        return true;
    if (transfer.manifestEnd.end == TransferEnd::TooLarge)
        Report(report, "The manifest is larger than " + std::to_string(kManifestLimitBytes >> 20) + " MiB.");
    else if (transfer.manifestEnd.end == TransferEnd::NotFound) // libcurl's words name no URL
        Report(report, "The manifest at " + ManifestPlace(url) + " does not exist (" + transfer.manifestEnd.text + ").");
    else
        Report(report, transfer.manifestEnd.text);
    return false;
}

bool Updater::SignatureAccepted(const std::string& text, const ManifestTransfer& transfer, MessageCallback report) const
{
    const bool tooLong = transfer.signatureEnd.end == TransferEnd::TooLarge;
    if (transfer.signatureEnd.end != TransferEnd::Complete && !tooLong) {
        Report(report, "The manifest's signature could not be fetched: " + transfer.signatureEnd.text);
        return false;
    }
    const std::string signature(transfer.signature.Data(), transfer.signature.Size());
    if (tooLong || !SignatureMatches(text, signature, m_manifestKey)) {
        Report(report, "The manifest's signature does not match the publisher's key; the manifest is refused.");
        return false;
    }
    return true;
}

bool Updater::ParseManifest(std::string text, const std::string& url, MessageCallback report)
{
    // The summary waits for the list the run goes by: a signed release judged, repeats merged.
    ManifestShape shape = ManifestShape::Acceptable;
    std::string problem;
    if (m_fileList.Parse(std::move(text), nullptr, shape, &problem))
        return true;
    Report(report, shape != ManifestShape::Acceptable ? ManifestShapeText(shape)
                                                      : "The manifest at " + ManifestPlace(url) + " " + problem + ".");
    return false;
}

bool Updater::AcceptSignedRelease(uint64_t installed, MessageCallback report)
{
    uint64_t sequence = 0;
    const std::string refusal = JudgeSignedRelease(m_fileList, installed, std::time(nullptr), sequence);
    if (!refusal.empty()) {
        Report(report, refusal);
        return false;
    }
    std::string error;
    if (m_useFolderState && sequence > installed && !KeepAcceptedSequence(m_installDir, sequence, error)) {
        Report(report, error);
        m_stateKept = false;
    }
    return true;
}

void Updater::SetMaxTransfers(int count)
{
    m_maxTransfers = std::max(1, std::min(count, kMostTransfers));
}

bool Updater::UpdateFiles(TransferProgressFunctor* progress, MessageCallback report)
{
    if (!LockInstallFolder(report))
        return false;
    std::unique_ptr<DownloadScheduler> scheduler;
    const bool ready = Guarded(report, [&] {
        scheduler = std::make_unique<DownloadScheduler>(m_fileList.mirrors, m_maxTransfers, m_limits, m_ftpTrust,
                                                        progress, report);
        scheduler->ShareConnections(Share());
        if (!m_multiplexedManifest.empty())
            scheduler->KnownMultiplexed(m_multiplexedManifest);
        if (!m_loggedInManifest.empty())
            scheduler->KnownLogin(m_loggedInManifest);
    });
    if (!ready)
        return false;
    auto weight = m_fileList.mirrorWeights.begin();
    for (auto mirror = m_fileList.mirrors.begin();
         mirror != m_fileList.mirrors.end() && weight != m_fileList.mirrorWeights.end(); ++mirror, ++weight) {
        if (weight->unreadable)
            Report(report, "Mirror " + HostOf(*mirror) + ": " + UnreadableWeightText(*weight->unreadable) + ".");
    }
    const std::vector<uint32_t> weights = m_fileList.MirrorWeights();
    scheduler->SpreadByWeight(weights);
    // A mirror weighed 0 serves only when the others fail: a big file's ranges skip it.
    std::list<std::string> spreadMirrors;
    size_t index = 0;
    for (const std::string& mirror : m_fileList.mirrors) {
        if (weights.empty() || weights[index] > 0)
            spreadMirrors.push_back(mirror);
        ++index;
    }

    const std::string programPath = RunningProgramPath();
    DroppedFiles dropped(m_installDir, programPath, m_fileList.files, *m_recordKey, report);
    m_fileList.RemoveUpToDateFiles(m_installDir);
    MovedFiles moved(dropped.Dropped(), m_installDir, programPath);
    const std::vector<DeltaSeed> seeds = dropped.Seeds();
    std::vector<std::unique_ptr<Download>> downloads;
    const std::string program = SameFileKey(programPath);
    // Each file's end goes to the caller's callback, and a size the manifest did not
    // give to the record of the release.
    const FileOutcomeCallback outcomes = [&](const FileOutcome& outcome) {
        if (outcome.learnedSize)
            dropped.LearnSize(outcome.shownAs, *outcome.learnedSize);
        if (m_fileOutcomes)
            m_fileOutcomes(outcome);
    };
    // An entry is taken from a dropped file of the same bytes, or else downloaded.
    const auto queue = [&](const FileEntry& entry, const std::string& path, std::string shownAs,
                           const std::string& refusalText, std::vector<std::unique_ptr<Download>>& into) {
        if (!path.empty() && moved.TakeIn(entry, path, shownAs, report, outcomes)) {
            ++m_filesFetched;
            return;
        }
        auto download = std::make_unique<FileDownload>(entry, path, std::move(shownAs), m_installDir, refusalText);
        if (!path.empty() && !program.empty() && SameFileKey(path) == program)
            download->MarkAsRunningProgram();
        download->UseSeeds(seeds);
        download->SpreadOver(spreadMirrors, m_spreadMinBytes);
        download->ReportOutcomeTo(outcomes);
        into.push_back(std::move(download));
    };
    // A file whose place a dropped file or folder still takes waits for the rest of the
    // release: a run that stops before leaves the old release whole.
    struct Waiting {
        const FileEntry* entry;
        std::string path, shownAs;
    };
    std::vector<Waiting> waiting;
    for (const FileEntry& entry : m_fileList.files) {
        // A path the rule refuses stays empty: that file is given up in its turn.
        std::string path;
        PathRefusal refusal = PathRefusal::None;
        const bool allowed = ResolveLocalPath(m_installDir, programPath, entry.localpath, entry.name, path, &refusal);
        // A refused path is named as the manifest spells it.
        std::string shownAs = allowed ? PathInside(m_installDir, path) : entry.localpath + entry.name;
        if (allowed && entry.conflicting) {
            // Its file is never touched.
            queue(entry, std::string(), shownAs, ConflictText(shownAs), downloads);
            continue;
        }
        if (allowed && dropped.InTheWay(path)) {
            waiting.push_back({&entry, path, std::move(shownAs)});
            continue;
        }
        queue(entry, path, std::move(shownAs),
              allowed || (entry.localpath + entry.name).empty() ? std::string() : RefusalText(entry.name, refusal),
              downloads);
    }
    Guarded(report, [&] { scheduler->Run(downloads, m_filesFetched); });
    m_cancelled = scheduler->Cancelled();
    if (!waiting.empty()) {
        const bool restIn = !m_cancelled && m_filesFetched + static_cast<int>(waiting.size()) == FileCount();
        std::vector<std::unique_ptr<Download>> cleared;
        for (Waiting& file : waiting) {
            if (!restIn)
                Report(report, "Not written " + file.shownAs + ": a file of the release before stands in its place "
                                                               "until every other file is in.");
            else if (dropped.ClearWay(file.path, file.shownAs, DroppedKeepReason(), report))
                queue(*file.entry, file.path, std::move(file.shownAs), std::string(), cleared);
        }
        if (!cleared.empty())
            Guarded(report, [&] { scheduler->Run(cleared, m_filesFetched); });
        m_cancelled = scheduler->Cancelled();
    }
    m_bytesFetched = scheduler->BytesReceived();
    // Only a release that is wholly in place may take the old one's files away.
    if (!m_cancelled && m_filesFetched == FileCount())
        m_filesRemoved = dropped.Finish(DroppedKeepReason(), report);
    return true;
}

std::string Updater::DroppedKeepReason() const
{
    return m_keepDropped.empty() && m_fileList.KeepsDroppedFiles() ? "the release keeps the files it no longer lists"
                                                                   : m_keepDropped;
}

void Updater::Foresee(MessageCallback report, const std::function<void(const ForeseenFile&)>& each)
{
    const std::string programPath = RunningProgramPath();
    DroppedFiles dropped(m_installDir, programPath, m_fileList.files, *m_recordKey, report);
    m_fileList.RemoveUpToDateFiles(m_installDir);
    MovedFiles moved(dropped.Dropped(), m_installDir, programPath);
    const std::string conflict = ConflictReason();
    for (const FileEntry& entry : m_fileList.files) {
        std::string path;
        const bool allowed = ResolveLocalPath(m_installDir, programPath, entry.localpath, entry.name, path);
        // A refused path is named as the manifest spells it, as in the run.
        const std::string shownAs = allowed ? PathInside(m_installDir, path) : entry.localpath + entry.name;
        if (allowed && entry.conflicting) {
            each(ForeseenFile{shownAs, Foreseen::Refuse, conflict});
            continue;
        }
        const std::string source = allowed ? moved.SourceOf(entry) : std::string();
        each(ForeseenFile{shownAs, source.empty() ? Foreseen::Download : Foreseen::Take, source});
    }
    dropped.Foresee(DroppedKeepReason(), [&](const std::string& path, const std::string& keptBecause) {
        each(ForeseenFile{path, keptBecause.empty() ? Foreseen::Remove : Foreseen::Keep, keptBecause});
    });
}

void RemoveReplacedProgram()
{
    const std::string program = RunningProgramPath();
    if (!program.empty())
        ReplacementFile::RemoveAside(program);
}
