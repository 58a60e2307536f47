#include "Updater.h"

#include <memory>

#include <curlpp/Exception.hpp>

#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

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
    Guarded(report, [&] {
        TransferHandle handle;
        MemorySink sink;
        handle.SetUrl(url);
        handle.SetWriteFunctor(&sink, Ownership::Borrowed);
        handle.SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
        handle.SetDebugFunctor(new DebugLogFunctor, Ownership::Owned);
        InstallProgress(handle, progress);
        handle.SetSafetyLimits(m_limits);
        handle.Perform();
        const std::string text(sink.Data(), sink.Size());
        parsed = m_fileList.Parse(text.c_str());
    });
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
        const std::string localpath = entry.localpath;
        bool updated = false;
        for (const std::string& mirror : m_fileList.mirrors) {
            if (TryMirror(*handle, mirror, localpath, report)) {
                updated = true;
                break;
            }
        }
        if (!updated)
            Report(report, "Unable to update " + m_currentFile);
    }
    return true;
}

bool Updater::TryMirror(TransferHandle& handle, const std::string& mirror, const std::string& localpath,
                        MessageCallback report)
{
    std::string path;
    if (!ResolveLocalPath(m_installDir, localpath, m_currentFile, path))
        return false;
    ReplacementFile file(path);
    if (!file.Open())
        return false;
    StreamSink sink(&file.Stream());
    const bool transferred = Guarded(report, [&] {
        handle.SetUrl(mirror + m_currentFile);
        handle.SetWriteFunctor(&sink, Ownership::Borrowed);
        Report(report, "Downloading " + m_currentFile);
        handle.Perform();
    });
    // The sink dies with this attempt; the handle must not keep pointing at it.
    handle.SetWriteFunctor(nullptr, Ownership::Borrowed);
    if (!transferred)
        return false;
    std::string error;
    if (!file.Commit(error)) {
        Report(report, error);
        return false;
    }
    ++m_filesFetched;
    return true;
}
