#include "FileDownload.h"

#include <cstring>

#include <curlpp/Exception.hpp>

#include "LocalPath.h"
#include "UrlName.h"

namespace {

constexpr long kRangeNotSatisfiable = 416;
constexpr long kTooManyRequests = 429;
constexpr long kServiceUnavailable = 503;
constexpr long kFtpTooManyConnections = 421;

// The server would not continue where the leftover ends (or it is not shorter than
// the file): the file is fetched whole instead.
bool RangeRefused(CURLcode code, long responseCode)
{
    return code == CURLE_RANGE_ERROR || code == CURLE_BAD_DOWNLOAD_RESUME || code == CURLE_FTP_COULDNT_USE_REST
           || (code == CURLE_HTTP_RETURNED_ERROR && responseCode == kRangeNotSatisfiable);
}

// "Too many connections" in the words of HTTP and FTP.
bool ConnectionRefused(CURLcode code, long responseCode)
{
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return responseCode == kTooManyRequests || responseCode == kServiceUnavailable;
    return code != CURLE_OK && responseCode == kFtpTooManyConnections;
}

// A download of this entry can be judged, so what arrived of it may be kept and continued.
bool Checkable(const FileEntry& entry)
{
    return entry.crc != 0 || !entry.sha256.empty();
}

} // namespace

FileDownload::FileDownload(const FileEntry& entry, std::string path, std::string shownAs, std::string installDir,
                           std::string refusal)
    : m_entry(entry), m_path(std::move(path)), m_key(SameFileKey(m_path)), m_shownAs(std::move(shownAs)),
      m_installDir(std::move(installDir)),
      m_refusal(std::move(refusal)),
      // Only a file with a digest to check is continued: the check catches a leftover
      // that does not belong to it.
      m_resume(Checkable(entry))
{
}

bool FileDownload::Begin(TransferHandle& handle, const std::string& mirror, MessageCallback report, Next& failure)
{
    if (m_path.empty()) {
        if (!m_refusal.empty())
            Report(report, m_refusal); // refused by the path rule: never touched
        failure = Next::LocalFailure;
        return false;
    }
    if (!m_entry.unreadable.empty()) {
        Report(report, "Cannot check " + m_entry.name + ": " + m_entry.unreadable + ". It is not installed.");
        failure = Next::LocalFailure;
        return false;
    }
    int folderError = 0;
    if (!m_foldersMade && !CreateMissingFolders(m_installDir, m_path, folderError)) {
        Report(report, "Cannot write " + m_shownAs + ": " + std::strerror(folderError));
        failure = Next::LocalFailure;
        return false;
    }
    m_foldersMade = true;
    for (;;) {
        m_file = std::make_unique<ReplacementFile>(m_path, m_shownAs);
        std::string error;
        if (!m_file->Open(m_resume, error)) {
            Report(report, error);
            failure = Next::LocalFailure;
            return false;
        }
        m_sink = std::make_unique<DownloadSink>(m_file.get(), m_entry.size, !m_entry.sha256.empty());
        m_continued = m_file->LeftoverBytes() > 0;
        const bool tooLong = m_entry.size && m_file->LeftoverBytes() > *m_entry.size;
        if (m_continued && (tooLong || !m_sink->CountLeftover())) {
            m_file->Discard();
            m_resume = false;
            continue;
        }
        break;
    }
    try {
        handle.SetUrl(FileUrl(mirror, m_entry.name));
        handle.SetWriteFunctor(m_sink.get(), Ownership::Borrowed);
        handle.SetResumeFrom(m_file->LeftoverBytes());
    } catch (const curlpp::RuntimeError& error) {
        Report(report, error.what());
        m_file->Keep();
        failure = Next::NextMirror;
        return false;
    }
    if (!m_announced)
        Report(report, "Downloading " + m_entry.name);
    m_announced = true;
    return true;
}

FileDownload::Next FileDownload::End(TransferHandle& handle, CURLcode code, bool refusalPossible,
                                     MessageCallback report)
{
    const long responseCode = handle.ResponseCode();
    // The sink goes with this attempt; the handle must not keep pointing at it.
    handle.SetWriteFunctor(nullptr, Ownership::Borrowed);
    handle.SetResumeFrom(0);
    const std::unique_ptr<ReplacementFile> file = std::move(m_file);
    const std::unique_ptr<DownloadSink> sink = std::move(m_sink);

    if (code != CURLE_OK) {
        if (sink->Stopped() == DownloadSink::Stop::TooLarge) {
            Report(report, m_entry.name + " is larger than the manifest's " + std::to_string(*m_entry.size) +
                               " bytes.");
            file->Discard();
            m_announced = false;
            return Next::NextMirror;
        }
        if (m_continued && RangeRefused(code, responseCode)) {
            file->Discard();
            m_resume = false;
            return Next::SameMirror;
        }
        // What arrived stays for the next attempt to continue, where it can be checked;
        // a full disk gets its space back.
        if (Checkable(m_entry) && file->Size() > 0 && sink->Stopped() != DownloadSink::Stop::WriteFailed)
            file->Keep();
        else
            file->Discard();
        if (refusalPossible && ConnectionRefused(code, responseCode))
            return Next::Refused;
        Report(report, handle.FailureText(code));
        m_announced = false;
        return Next::NextMirror;
    }

    std::string failedCheck;
    const std::string sha256 = m_entry.sha256.empty() ? std::string() : sink->Sha256Hex();
    if (m_entry.size && sink->Bytes() != *m_entry.size)
        failedCheck = m_entry.name + " has the wrong size: " + std::to_string(sink->Bytes()) + " bytes received, " +
                      std::to_string(*m_entry.size) + " expected.";
    else if (m_entry.crc != 0 && sink->Crc() != m_entry.crc)
        failedCheck = m_entry.name + " failed its check: CRC-32 " + std::to_string(sink->Crc()) + " received, " +
                      std::to_string(m_entry.crc) + " expected.";
    else if (sha256 != m_entry.sha256)
        failedCheck = m_entry.name + " failed its check: SHA-256 " + sha256 + " received, " +
                      m_entry.sha256 + " expected.";
    if (!failedCheck.empty()) {
        Report(report, failedCheck);
        file->Discard();
        m_announced = false;
        if (m_continued) {
            m_resume = false;
            return Next::SameMirror;
        }
        return Next::NextMirror;
    }
    std::string error;
    if (!file->Commit(error)) {
        Report(report, error);
        m_announced = false;
        return Next::NextMirror;
    }
    return Next::Installed;
}
