#include "FileDownload.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "BusyPause.h"
#include "ByteAmount.h"
#include "EntryCheck.h"
#include "LocalPath.h"
#include "HttpProxy.h"
#include "UrlName.h"

namespace {

// Continued attempts of one file that may fail on a mirror before its leftover goes.
constexpr int kContinuationsTried = 2;

// The server answered and sent, but the continued file did not come: the leftover, or
// how the server continues it, may be at fault. A dead mirror, a cancel or a full disk
// says nothing of it.
bool ContinuationFailed(TransferEnd end)
{
    return end == TransferEnd::Cut || end == TransferEnd::ServerError || end == TransferEnd::TooLarge;
}

} // namespace

FileDownload::FileDownload(const FileEntry& entry, std::string path, std::string shownAs, const std::string& installDir,
                           std::string refusal)
    : m_entry(entry), m_path(std::move(path)), m_key(SameFileKey(m_path)), m_shownAs(std::move(shownAs)),
      m_installDir(installDir),
      m_refusal(std::move(refusal)),
      // Only a file with a digest to check is continued: the check catches a leftover
      // that does not belong to it.
      m_resume(EntryCheckable(entry))
{
}

bool FileDownload::Begin(Transfers& transfers, const std::string& mirror, MessageCallback report, Next& failure)
{
    if (m_path.empty()) {
        if (!m_refusal.empty())
            ReportProblem(report, m_refusal); // refused by the path rule: never touched
        failure = Next::GiveUp;
        return false;
    }
    if (m_entry.unreadable) {
        ReportProblem(report, "Cannot check " + m_entry.name + ": " + *m_entry.unreadable + ". It is not installed.");
        failure = Next::GiveUp;
        return false;
    }
    int folderError = 0;
    if (!m_foldersMade && !CreateMissingFolders(m_installDir, m_path, folderError)) {
        ReportProblem(report, "Cannot write " + m_shownAs + ": " + std::strerror(folderError));
        failure = Next::GiveUp;
        return false;
    }
    m_foldersMade = true;
    m_mirror = mirror;
    const std::vector<std::string> spread = m_mirrors != nullptr && mirror != m_wholeOn
                                                ? DeltaUpdate::SpreadMirrors(m_entry, mirror, *m_mirrors, m_spreadMinBytes)
                                                : std::vector<std::string>();
    if (mirror != m_wholeOn && DeltaUpdate::Possible(m_entry, m_path, mirror, m_seeds, !spread.empty())) {
        try {
            m_delta = std::make_unique<DeltaUpdate>(m_entry, m_path, m_shownAs, m_resume, m_seeds);
            m_delta->SpreadOver(spread);
            m_delta->Begin(transfers, mirror);
        } catch (const std::runtime_error&) {
            m_delta.reset(); // the whole download below says what is wrong
        } catch (const std::bad_alloc&) {
            m_delta.reset(); // no room for its map now: the file comes whole
            Report(report, "The block map of " + m_entry.name + " is not used: there is not enough memory for it.");
        }
        if (m_delta) {
            if (!m_announced)
                Report(report, "Downloading " + m_entry.name);
            m_announced = true;
            return true;
        }
    }
    if (IsFtpUrl(mirror) && ThroughHttpProxy(mirror))
        m_resume = false; // the proxy would shift a continued file
    for (;;) {
        m_sink.reset(); // an earlier sink's helpers end before the file they write goes
        m_file = std::make_unique<ReplacementFile>(m_path, m_shownAs);
        std::string error;
        if (!m_file->Open(m_resume, error)) {
            ReportProblem(report, error);
            failure = Next::GiveUp;
            return false;
        }
        m_sink = std::make_unique<DownloadSink>(m_file.get(), m_entry.size, Sha256ModeFor(m_entry));
        m_continued = m_file->LeftoverBytes() > 0;
        if (m_continued && (!KeepsLeftover(m_entry, m_file->LeftoverBytes(), false) || !m_sink->CountLeftover())) {
            m_file->Discard();
            m_resume = false;
            continue;
        }
        break;
    }
    TransferHandle& handle = transfers.Add();
    try {
        handle.SetUrl(FileUrl(mirror, m_entry.name));
        handle.SetWriteFunctor(*m_sink);
        handle.SetResumeFrom(m_file->LeftoverBytes());
    } catch (const std::runtime_error& error) {
        ReportProblem(report, error.what());
        handle.ClearWriteFunctor();
        m_file->Keep();
        failure = Next::NextMirror;
        return false;
    }
    if (!m_announced)
        Report(report, "Downloading " + m_entry.name);
    m_announced = true;
    return true;
}

std::optional<uint64_t> FileDownload::ExpectedBytes() const
{
    if (m_entry.unreadable)
        return std::nullopt; // never fetched: a size it claims counts in no total
    if (m_delta && m_delta->ExpectedBytes())
        return m_delta->ExpectedBytes();
    return m_fetchedAsDelta ? m_fetchedAsDelta : m_entry.size;
}

std::optional<uint64_t> FileDownload::BytesFetched() const
{
    if (m_delta)
        return m_delta->BytesFetched();
    return std::nullopt;
}

Download::Next FileDownload::DeltaEnded(Transfers& more, TransferHandle& handle, const TransferOutcome& outcome,
                                        bool refusalPossible, MessageCallback report)
{
    switch (m_delta->End(more, handle, outcome, refusalPossible, report)) {
    case DeltaUpdate::Step::Running:
        return Next::Running;
    case DeltaUpdate::Step::Whole:
        m_delta.reset();
        m_wholeOn = m_mirror;
        return Next::SameMirror;
    case DeltaUpdate::Step::Failed: {
        const Next next = m_delta->Failure();
        if (!m_delta->Problem().empty())
            m_problem = m_delta->Problem(); // said by the delta already
        m_delta.reset();
        if (next == Next::NextMirror)
            m_announced = false;
        return next;
    }
    case DeltaUpdate::Step::Ready:
        break;
    }
    const std::unique_ptr<DeltaUpdate> delta = std::move(m_delta);
    FileDigest received(Sha256ModeFor(m_entry));
    const bool readBack = delta->Digest(received);
    std::unique_ptr<ReplacementFile> file = delta->TakeFile();
    const std::string failedCheck = readBack ? EntryMismatch(m_entry, received) : "Cannot read " + m_shownAs + " back.";
    if (!failedCheck.empty()) {
        // A map that does not describe the file, or a leftover that was not its start.
        ReportProblem(report, failedCheck);
        file->Discard();
        m_wholeOn = m_mirror;
        m_resume = false;
        return Next::SameMirror;
    }
    m_continued = false;
    // Spread over mirrors with nothing reused, it came whole, only faster.
    const Next next = Install(*file, received, report, delta->BytesReused() > 0 ? FileResult::Delta : FileResult::Updated);
    if (next == Next::Done) {
        m_fetchedAsDelta = delta->ExpectedBytes(); // what the run counts for it stays what came
        std::string from;
        for (const std::string& seed : delta->ReusedFrom())
            from += (from.empty() ? " from " : ", ") + seed;
        Report(report, m_entry.name + ": " + ByteAmount(delta->BytesFetched()) + " downloaded, " +
                           ByteAmount(delta->BytesReused()) + " reused" + from + ".");
    }
    return next;
}

Download::Next FileDownload::End(Transfers& more, TransferHandle& handle, const TransferOutcome& outcome,
                                 bool refusalPossible, MessageCallback report)
{
    if (m_delta)
        return DeltaEnded(more, handle, outcome, refusalPossible, report);
    // The sink goes with this attempt; the handle must not keep pointing at it.
    handle.ClearWriteFunctor();
    handle.SetResumeFrom(0);
    const std::unique_ptr<ReplacementFile> file = std::move(m_file);
    const std::unique_ptr<DownloadSink> sink = std::move(m_sink);
    sink->Finish(); // its helpers may still be writing the last bytes

    switch (outcome.end) {
    case TransferEnd::Complete:
        return Install(*file, sink->Digest(), report, FileResult::Updated);
    case TransferEnd::TooLarge:
        if (!m_entry.size)
            break; // only the manifest's size limits a download
        ReportProblem(report, m_entry.name + " is larger than the manifest's " + std::to_string(*m_entry.size) + " bytes.");
        file->Discard();
        m_announced = false;
        return Next::NextMirror;
    case TransferEnd::RangeRefused:
        if (m_continued) {
            file->Discard();
            m_resume = false;
            return Next::SameMirror;
        }
        break;
    default:
        break;
    }
    // The system's own words for a refused write (a full disk), then libcurl's.
    if (outcome.end == TransferEnd::WriteFailed && !file->WriteError().empty())
        ReportProblem(report, file->WriteError());
    // What arrived stays for the next attempt to continue, where the rule allows.
    if (KeepsLeftover(m_entry, file->Size(), outcome.end == TransferEnd::WriteFailed))
        file->Keep();
    else
        file->Discard();
    if (outcome.end == TransferEnd::Aborted)
        return Next::GiveUp; // the run was cancelled: nothing to say for this file
    // A full disk is no mirror's fault, and no other mirror would fare better.
    if (outcome.end == TransferEnd::WriteFailed) {
        if (file->WriteError().empty())
            ReportProblem(report, outcome.text);
        return Next::GiveUp;
    }
    if (IsRefusal(outcome, refusalPossible))
        return Next::Refused;
    ReportProblem(report, outcome.text);
    if (m_continued && ContinuationFailed(outcome.end)) {
        // Once more from the leftover, as a cut connection may; a second failure says the
        // leftover cannot be continued here, and the file comes whole.
        if (++m_failedContinuations >= kContinuationsTried) {
            file->Discard();
            m_resume = false;
        }
        return Next::SameMirror;
    }
    m_announced = false;
    return Next::NextMirror;
}

Download::Next FileDownload::Install(ReplacementFile& file, const FileDigest& received, MessageCallback report,
                                     FileResult result)
{
    const std::string failedCheck = EntryMismatch(m_entry, received);
    if (!failedCheck.empty()) {
        ReportProblem(report, failedCheck);
        file.Discard();
        m_announced = false;
        if (m_continued) {
            m_resume = false;
            return Next::SameMirror;
        }
        return Next::NextMirror;
    }
    std::string error;
    if (!file.Commit(error, m_runningProgram)) {
        ReportProblem(report, error);
        m_announced = false;
        return Next::NextMirror;
    }
    if (m_runningProgram)
        Report(report, "The updater was updated; the new version starts next time.");
    Outcome(result, received.Bytes());
    return Next::Done;
}

void FileDownload::GiveUp(MessageCallback report)
{
    Report(report, "Unable to update " + m_entry.name);
    Outcome(FileResult::Failed);
}

void FileDownload::ReportProblem(MessageCallback report, const std::string& text)
{
    m_problem = text;
    Report(report, text);
}

void FileDownload::Outcome(FileResult result, std::optional<uint64_t> installedBytes) const
{
    if (m_outcomes == nullptr || !*m_outcomes)
        return;
    // Given up with nothing said for it: every mirror had failed on other files.
    const std::string reason =
        result != FileResult::Failed ? std::string() : m_problem.empty() ? "no mirror delivered it" : m_problem;
    (*m_outcomes)(FileOutcome{m_shownAs, result, reason, m_entry.size ? std::nullopt : installedBytes});
}
