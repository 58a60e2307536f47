#include "Updater.h"

#include <cstring>
#include <memory>

#include <curlpp/Exception.hpp>

#include "DownloadSink.h"
#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

constexpr long kRangeNotSatisfiable = 416;

void Report(MessageCallback report, const std::string& text)
{
    if (report != nullptr)
        report(text);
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

void InstallProgress(TransferHandle& handle, TransferProgressFunctor* progress)
{
    // Without a functor libcurl would draw its own meter on standard error.
    if (progress == nullptr)
        return;
    handle.ProgressOn();
    handle.SetProgressFunctor(progress, Ownership::Borrowed);
}

// How one transfer ended: complete, or failed with libcurl's code and text.
struct TransferResult {
    bool complete = false;
    CURLcode code = CURLE_OK;
    std::string text;
};

TransferResult PerformCatching(TransferHandle& handle)
{
    TransferResult result;
    try {
        handle.Perform();
        result.complete = true;
    } catch (const curlpp::LibcurlRuntimeError& error) {
        result.code = error.whatCode();
        result.text = error.what();
    } catch (const curlpp::RuntimeError& error) {
        result.code = CURLE_FAILED_INIT;
        result.text = error.what();
    } catch (const curlpp::LogicError& error) {
        result.code = CURLE_FAILED_INIT;
        result.text = error.what();
    }
    return result;
}

// The server would not continue where the leftover ends (or it is not shorter than
// the file): the file is fetched whole instead.
bool RangeRefused(const TransferResult& result, long responseCode)
{
    return result.code == CURLE_RANGE_ERROR || result.code == CURLE_BAD_DOWNLOAD_RESUME
           || result.code == CURLE_FTP_COULDNT_USE_REST
           || (result.code == CURLE_HTTP_RETURNED_ERROR && responseCode == kRangeNotSatisfiable);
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

bool Updater::FetchManifest(TransferProgressFunctor* progress, const std::string& url, MessageCallback report)
{
    bool parsed = false;
    MemorySink sink(kManifestLimitBytes);
    TransferResult result;
    const bool ready = Guarded(report, [&] {
        TransferHandle handle;
        handle.SetUrl(url);
        handle.SetWriteFunctor(&sink, Ownership::Borrowed);
        handle.SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
        handle.SetDebugFunctor(new DebugLogFunctor, Ownership::Owned);
        InstallProgress(handle, progress);
        handle.SetSafetyLimits(m_limits);
        handle.SetMaxFileSize(kManifestLimitBytes);
        result = PerformCatching(handle);
    });
    if (!ready)
        return false;
    if (!result.complete) {
        if (sink.PassedLimit() || result.code == CURLE_FILESIZE_EXCEEDED)
            Report(report, "The manifest is larger than " + std::to_string(kManifestLimitBytes >> 20) + " MiB.");
        else
            Report(report, result.text);
        return false;
    }
    const std::string text(sink.Data(), sink.Size());
    parsed = m_fileList.Parse(text.c_str());
    return parsed;
}

bool Updater::UpdateFiles(TransferProgressFunctor* progress, MessageCallback report)
{
    std::unique_ptr<TransferHandle> handle;
    const bool ready = Guarded(report, [&] {
        handle = std::make_unique<TransferHandle>();
        InstallProgress(*handle, progress);
        handle->SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
        handle->SetDebugFunctor(new DebugLogFunctor, Ownership::Owned);
        handle->SetSafetyLimits(m_limits);
    });
    if (!ready)
        return false;

    m_fileList.RemoveUpToDateFiles(m_installDir);
    for (const FileEntry& entry : m_fileList.files) {
        m_currentFile = entry.name;
        bool updated = false;
        std::string path;
        if (ResolveLocalPath(m_installDir, entry.localpath, m_currentFile, path)) {
            for (const std::string& mirror : m_fileList.mirrors) {
                const Attempt attempt = TryMirror(*handle, mirror, entry, path, report);
                // A file that cannot be written here cannot be written from any mirror.
                if (attempt == Attempt::LocalFailure)
                    break;
                if (attempt == Attempt::Installed) {
                    updated = true;
                    break;
                }
            }
        }
        if (!updated)
            Report(report, "Unable to update " + m_currentFile);
    }
    return true;
}

Updater::Attempt Updater::TryMirror(TransferHandle& handle, const std::string& mirror, const FileEntry& entry,
                                    const std::string& path, MessageCallback report)
{
    const std::string shown = PathInside(m_installDir, path);
    int folderError = 0;
    if (!CreateMissingFolders(m_installDir, path, folderError)) {
        Report(report, "Cannot write " + shown + ": " + std::strerror(folderError));
        return Attempt::LocalFailure;
    }
    // Only a file with a CRC to check is continued: the check catches a leftover that
    // does not belong to this file. One whole download follows a continued one that
    // failed its check or whose range the server refused.
    bool resume = entry.crc != 0;
    bool announced = false;
    for (;;) {
        ReplacementFile file(path, shown);
        std::string error;
        if (!file.Open(resume, error)) {
            Report(report, error);
            return Attempt::LocalFailure;
        }
        DownloadSink sink(file, entry.size);
        const bool continued = file.LeftoverBytes() > 0;
        const bool tooLong = entry.size && file.LeftoverBytes() > *entry.size;
        if (continued && (tooLong || !sink.CountLeftover())) {
            file.Discard();
            resume = false;
            continue;
        }
        TransferResult result;
        long responseCode = 0;
        const bool set = Guarded(report, [&] {
            handle.SetUrl(mirror + m_currentFile);
            handle.SetWriteFunctor(&sink, Ownership::Borrowed);
            handle.SetResumeFrom(file.LeftoverBytes());
            if (!announced)
                Report(report, "Downloading " + m_currentFile);
            announced = true;
            result = PerformCatching(handle);
            responseCode = handle.ResponseCode();
            // The sink dies with this attempt; the handle must not keep pointing at it.
            handle.SetWriteFunctor(nullptr, Ownership::Borrowed);
            handle.SetResumeFrom(0);
        });
        if (!set) {
            file.Discard();
            return Attempt::Failed;
        }
        if (!result.complete) {
            if (sink.Stopped() == DownloadSink::Stop::TooLarge) {
                Report(report, m_currentFile + " is larger than the manifest's " + std::to_string(*entry.size) +
                                   " bytes.");
                file.Discard();
                return Attempt::Failed;
            }
            if (continued && RangeRefused(result, responseCode)) {
                file.Discard();
                resume = false;
                continue;
            }
            Report(report, result.text);
            // What arrived stays for the next attempt to continue, where it can be
            // checked; a full disk gets its space back.
            if (entry.crc != 0 && file.Size() > 0 && sink.Stopped() != DownloadSink::Stop::WriteFailed)
                file.Keep();
            else
                file.Discard();
            return Attempt::Failed;
        }
        std::string failedCheck;
        if (entry.size && sink.Bytes() != *entry.size)
            failedCheck = m_currentFile + " has the wrong size: " + std::to_string(sink.Bytes()) + " bytes received, " +
                          std::to_string(*entry.size) + " expected.";
        else if (entry.crc != 0 && sink.Crc() != entry.crc)
            failedCheck = m_currentFile + " failed its check: CRC-32 " + std::to_string(sink.Crc()) + " received, " +
                          std::to_string(entry.crc) + " expected.";
        if (!failedCheck.empty()) {
            Report(report, failedCheck);
            file.Discard();
            if (continued) {
                resume = false;
                announced = false;
                continue;
            }
            return Attempt::Failed;
        }
        if (!file.Commit(error)) {
            Report(report, error);
            return Attempt::Failed;
        }
        ++m_filesFetched;
        return Attempt::Installed;
    }
}
