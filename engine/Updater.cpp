#include "Updater.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include <curlpp/Exception.hpp>

#include "BusyPause.h"
#include "DownloadScheduler.h"
#include "DroppedFiles.h"
#include "FileDownload.h"
#include "LocalPath.h"
#include "ManifestShape.h"
#include "ManifestSignature.h"
#include "MovedFiles.h"
#include "ReleaseState.h"
#include "ReplacementFile.h"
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
template <typename Step> bool Guarded(MessageCallback report, Step step)
{
    try {
        step();
        return true;
    } catch (const curlpp::RuntimeError& error) {
        Report(report, error.what());
    } catch (const curlpp::LogicError& error) {
        Report(report, error.what());
    }
    return false;
}

// One transfer, asked again after a pause while the server says it is busy, as a file's
// is; an answer to stop during a pause ends it as a cancelled transfer.
TransferOutcome PerformPatiently(TransferHandle& handle, const std::string& url, FtpTlsTrust& ftpTrust, long ftpTls,
                                 TransferProgressFunctor* progress, MessageCallback report)
{
    for (int refusals = 1;; ++refusals) {
        TransferOutcome outcome = ftpTrust.Perform(handle, ftpTls, report);
        if (outcome.end != TransferEnd::Busy || refusals > kBusyRetries)
            return outcome;
        const auto pause = BusyPause(refusals, outcome.retryAfterSeconds);
        Report(report, BusyLine(HostOf(url), pause));
        if (!PauseUntil(std::chrono::steady_clock::now() + pause, progress))
            return {TransferEnd::Aborted, outcome.responseCode, 0, "Callback aborted"};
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
    StopTransferLibrary();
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

bool Updater::FetchManifest(TransferProgressFunctor* progress, const std::string& url, MessageCallback report)
{
    const bool signedManifests = !m_manifestKey.empty();
    // A signed manifest is judged against the folder's state, which only the run that
    // holds the folder may read and write; an unsigned fetch touches nothing here.
    if (signedManifests && m_useFolderState && !LockInstallFolder(report))
        return false;
    if (signedManifests && !IsPublicKeyText(m_manifestKey)) {
        Report(report, "The updater's manifest key is not a valid public key.");
        return false;
    }
    // A state that cannot be read refuses before anything is fetched: read as 0, it
    // would let any older signed release in again.
    uint64_t installed = 0;
    std::string stateProblem;
    if (signedManifests && m_useFolderState && !AcceptedSequence(m_installDir, installed, stateProblem)) {
        Report(report, stateProblem);
        return false;
    }
    MemorySink sink(kManifestLimitBytes);
    MemorySink signature(kSignatureLimitBytes);
    TransferOutcome result, signatureResult;
    const bool ready = Guarded(report, [&] {
        TransferHandle handle;
        handle.SetUrl(url);
        handle.SetWriteFunctor(sink);
        handle.SetHeaderFunctor(std::make_unique<DiscardHeaderFunctor>());
        handle.SetDebugFunctor(std::make_unique<DebugLogFunctor>());
        InstallProgress(handle, progress);
        handle.SetSafetyLimits(m_limits);
        handle.SetMaxFileSize(kManifestLimitBytes);
        // A text compresses well; the sink's limit holds for the decoded bytes.
        handle.AcceptCompressedBody(true);
        result = PerformPatiently(handle, url, m_ftpTrust, m_limits.ftpTls, progress, report);
        if (result.end != TransferEnd::Complete || !signedManifests)
            return;
        // The same handle, so the connection (and its FTP login) serves the signature too.
        handle.SetUrl(url + kSignatureSuffix);
        handle.SetWriteFunctor(signature);
        handle.SetMaxFileSize(kSignatureLimitBytes);
        handle.AcceptCompressedBody(false);
        signatureResult = PerformPatiently(handle, url + kSignatureSuffix, m_ftpTrust, m_limits.ftpTls, progress,
                                           report);
    });
    if (!ready)
        return false;
    if (result.end == TransferEnd::Aborted || signatureResult.end == TransferEnd::Aborted) {
        m_cancelled = true; // the caller asked for it: nothing to report
        return false;
    }
    if (result.end != TransferEnd::Complete) {
        if (result.end == TransferEnd::TooLarge)
            Report(report, "The manifest is larger than " + std::to_string(kManifestLimitBytes >> 20) + " MiB.");
        else
            Report(report, result.text);
        return false;
    }
    // Checked over every byte received, also any after a NUL that the parser never reads.
    std::string text = sink.Take();
    if (signedManifests) {
        const bool tooLong = signatureResult.end == TransferEnd::TooLarge;
        if (signatureResult.end != TransferEnd::Complete && !tooLong) {
            Report(report, "The manifest's signature could not be fetched: " + signatureResult.text);
            return false;
        }
        if (tooLong || !SignatureMatches(text, std::string(signature.Data(), signature.Size()), m_manifestKey)) {
            Report(report, "The manifest's signature does not match the publisher's key; the manifest is refused.");
            return false;
        }
    }
    // A signed manifest's summary waits until the release is judged.
    ManifestShape shape = ManifestShape::Acceptable;
    std::string problem;
    if (!m_fileList.Parse(std::move(text), signedManifests ? nullptr : &std::cout, shape, &problem)) {
        Report(report, shape != ManifestShape::Acceptable ? ManifestShapeText(shape)
                                                          : "The manifest at " + ManifestPlace(url) + " " + problem + ".");
        return false;
    }
    if (!signedManifests)
        return true;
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
    // The publisher's tool signs a digest for every file; without one, a forged file
    // with the right CRC-32 would pass.
    const auto noDigest = std::make_shared<const std::string>("it has no sha256 in a signed manifest");
    for (FileEntry& entry : m_fileList.files) {
        if (entry.sha256.empty() && !entry.unreadable)
            entry.unreadable = noDigest;
    }
    m_fileList.WriteSummary(std::cout);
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
    });
    if (!ready)
        return false;

    const std::string programPath = RunningProgramPath();
    DroppedFiles dropped(m_installDir, programPath, m_fileList.files, report);
    m_fileList.RemoveUpToDateFiles(m_installDir);
    MovedFiles moved(dropped.Dropped(), m_installDir, programPath);
    const std::vector<DeltaSeed> seeds = dropped.Seeds();
    std::vector<std::unique_ptr<Download>> downloads;
    const std::string program = SameFileKey(programPath);
    for (const FileEntry& entry : m_fileList.files) {
        // A path the rule refuses stays empty: that file is given up in its turn.
        std::string path;
        PathRefusal refusal = PathRefusal::None;
        const bool allowed = ResolveLocalPath(m_installDir, programPath, entry.localpath, entry.name, path, &refusal);
        if (allowed && moved.TakeIn(entry, path, PathInside(m_installDir, path), report)) {
            ++m_filesFetched;
            continue;
        }
        auto download = std::make_unique<FileDownload>(entry, path, PathInside(m_installDir, path), m_installDir,
                                                       allowed || (entry.localpath + entry.name).empty()
                                                           ? std::string()
                                                           : RefusalText(entry.name, refusal));
        if (allowed && !program.empty() && SameFileKey(path) == program)
            download->MarkAsRunningProgram();
        download->UseSeeds(seeds);
        downloads.push_back(std::move(download));
    }
    Guarded(report, [&] { scheduler->Run(downloads, m_filesFetched); });
    m_cancelled = scheduler->Cancelled();
    m_bytesFetched = scheduler->BytesReceived();
    // Only a release that is wholly in place may take the old one's files away.
    if (!m_cancelled && m_filesFetched == FileCount())
        m_filesRemoved = dropped.Finish(m_keepDropped.empty() && m_fileList.KeepsDroppedFiles()
                                            ? "the release keeps the files it no longer lists"
                                            : m_keepDropped,
                                        report);
    return true;
}

void RemoveReplacedProgram()
{
    const std::string program = RunningProgramPath();
    if (!program.empty())
        ReplacementFile::RemoveAside(program);
}
