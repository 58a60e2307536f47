/*
 * Runs a list of file downloads over a list of mirrors, with at most maxTransfers at once. Indices
 * wait in m_pending. StartWhatCan starts each file on its current mirror through a reusable Slot
 * and its handle, and holds a file back while that mirror is at its limit or another download
 * shares its local key. Run alternates starting and waiting. Finish maps each ended handle back to
 * its slot and, following FileDownload::End's verdict, requeues the file, counts it installed or
 * gives it up. A mirror takes one transfer until a connection to it stands; after that it takes up
 * to its limit, which a refusal lowers.
 */
#include "DownloadScheduler.h"

#include <algorithm>

#include <curl/curl.h>

#include "UrlName.h"

namespace {

constexpr size_t kNoFile = static_cast<size_t>(-1);

// The connection failed, or the server stopped sending: a dead or stalled mirror.
bool MirrorFailed(CURLcode code)
{
    // Only these codes mark a mirror dead; any other failure just moves that file on.
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT;
}

} // namespace

// One handle with its callbacks, reused for attempt after attempt.
struct DownloadScheduler::Slot {
    class Progress : public TransferProgressFunctor {
    public:
        Progress(DownloadScheduler& scheduler, Slot& slot) : m_scheduler(scheduler), m_slot(slot) {}
        bool operator()(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override
        {
            m_slot.downloadTotal = downloadTotal;
            m_slot.downloaded = downloaded;
            m_slot.uploadTotal = uploadTotal;
            m_slot.uploaded = uploaded;
            return m_scheduler.ReportProgress();
        }

    private:
        DownloadScheduler& m_scheduler;
        Slot& m_slot;
    };

    explicit Slot(DownloadScheduler& owner) : scheduler(owner) {}

    DownloadScheduler& scheduler;
    // kNoFile marks the slot free; otherwise this is the file's index in Run's list.
    size_t file = kNoFile;
    size_t mirror = 0;
    bool answered = false; // a connection for this attempt stood
    bool shared = false; // other transfers to the mirror ran when this one started
    // The latest figures of this slot's transfer, summed over busy slots by ReportProgress.
    double downloadTotal = 0, downloaded = 0, uploadTotal = 0, uploaded = 0;
    TransferHandle handle;
};

DownloadScheduler::DownloadScheduler(const std::list<std::string>& mirrors, int maxTransfers,
                                     const TransferLimits& limits, TransferProgressFunctor* progress,
                                     MessageCallback report)
    : m_maxTransfers(maxTransfers), m_limits(limits), m_progress(progress), m_report(report),
      m_transfers(std::make_unique<ConcurrentTransfers>())
{
    for (const std::string& url : mirrors) {
        Mirror mirror;
        mirror.url = url;
        mirror.limit = maxTransfers;
        m_mirrors.push_back(mirror);
    }
}

DownloadScheduler::~DownloadScheduler() = default;

DownloadScheduler::Slot& DownloadScheduler::FreeSlot()
{
    for (auto& slot : m_slots) {
        if (slot->file == kNoFile)
            return *slot;
    }
    // Slots live behind unique_ptr, so the slot address given to Connected and to Progress stays
    // valid as m_slots grows.
    m_slots.push_back(std::make_unique<Slot>(*this));
    Slot& slot = *m_slots.back();
    // Without a functor libcurl would draw its own meter on standard error.
    if (m_progress != nullptr) {
        slot.handle.ProgressOn();
        slot.handle.SetProgressFunctor(new Slot::Progress(*this, slot), Ownership::Owned);
    }
    slot.handle.SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
    slot.handle.SetConnectedCallback(&DownloadScheduler::Connected, &slot);
    slot.handle.SetDebugFunctor(new DebugLogFunctor, Ownership::Owned);
    slot.handle.SetSafetyLimits(m_limits);
    return slot;
}

void DownloadScheduler::Connected(void* raw)
{
    Slot& slot = *static_cast<Slot*>(raw);
    slot.answered = true;
    Mirror& mirror = slot.scheduler.m_mirrors[slot.mirror];
    // Only the first connection to a mirror sets m_wake, which Run passes to WaitForSome.
    if (!mirror.answered) {
        mirror.answered = true;
        slot.scheduler.m_wake = true; // the files waiting for this mirror may start now
    }
}

bool DownloadScheduler::ReportProgress()
{
    if (m_progress == nullptr)
        return true;
    // One transfer at a time passes every report on, as a single transfer would.
    if (m_maxTransfers > 1) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastProgress < std::chrono::milliseconds(kProgressIntervalMs))
            return true;
        m_lastProgress = now;
    }
    // Free slots are left out, so the totals shrink as transfers finish.
    double downloadTotal = 0, downloaded = 0, uploadTotal = 0, uploaded = 0;
    for (const auto& slot : m_slots) {
        if (slot->file == kNoFile)
            continue;
        downloadTotal += slot->downloadTotal;
        downloaded += slot->downloaded;
        uploadTotal += slot->uploadTotal;
        uploaded += slot->uploaded;
    }
    return (*m_progress)(downloadTotal, downloaded, uploadTotal, uploaded);
}

void DownloadScheduler::GiveUp(const FileDownload& file)
{
    Report(m_report, "Unable to update " + file.Entry().name);
}

void DownloadScheduler::Run(std::vector<std::unique_ptr<FileDownload>>& files, int& installed)
{
    for (size_t i = 0; i < files.size(); ++i)
        m_pending.insert(i);
    for (;;) {
        StartWhatCan(files);
        if (m_transfers->Running() == 0)
            break; // nothing is waiting either: every pending file could start
        for (const ConcurrentTransfers::Ended& ended : m_transfers->WaitForSome(m_wake))
            Finish(ended, files, installed);
    }
}

void DownloadScheduler::StartWhatCan(std::vector<std::unique_ptr<FileDownload>>& files)
{
    // The loop stops as soon as the running count reaches maxTransfers; the files not reached stay
    // pending.
    for (auto it = m_pending.begin();
         it != m_pending.end() && static_cast<int>(m_transfers->Running()) < m_maxTransfers;) {
        FileDownload& file = *files[*it];
        while (file.m_mirror < m_mirrors.size() && m_mirrors[file.m_mirror].dead)
            ++file.m_mirror;
        if (file.m_mirror >= m_mirrors.size()) {
            GiveUp(file);
            it = m_pending.erase(it);
            continue;
        }
        Mirror& mirror = m_mirrors[file.m_mirror];
        // Until the mirror has answered it takes one transfer, so a dead mirror costs one attempt
        // and not maxTransfers.
        if (mirror.running >= (mirror.answered ? mirror.limit : 1) || m_busyPaths.count(file.Key()) != 0) {
            ++it;
            continue;
        }
        Slot& slot = FreeSlot();
        FileDownload::Next failure = FileDownload::Next::NextMirror;
        // On NextMirror the iterator stays put, so the same file is looked at again at once on its
        // next mirror.
        if (!file.Begin(slot.handle, mirror.url, m_report, failure)) {
            if (failure == FileDownload::Next::LocalFailure) {
                GiveUp(file);
                it = m_pending.erase(it);
            } else {
                ++file.m_mirror; // looked at again, on its next mirror
            }
            continue;
        }
        slot.file = *it;
        slot.mirror = file.m_mirror;
        slot.answered = false;
        slot.shared = mirror.running > 0;
        slot.downloadTotal = slot.downloaded = slot.uploadTotal = slot.uploaded = 0;
        // End releases the file and sink Begin set up; its verdict is ignored and the file moves
        // to the next mirror.
        if (!m_transfers->Start(slot.handle)) {
            file.End(slot.handle, CURLE_FAILED_INIT, false, m_report);
            slot.file = kNoFile;
            ++file.m_mirror;
            continue;
        }
        ++mirror.running;
        m_busyPaths.insert(file.Key());
        it = m_pending.erase(it);
    }
}

void DownloadScheduler::Finish(const ConcurrentTransfers::Ended& ended,
                               std::vector<std::unique_ptr<FileDownload>>& files, int& installed)
{
    const auto found = std::find_if(m_slots.begin(), m_slots.end(),
                                    [&](const std::unique_ptr<Slot>& slot) { return &slot->handle == ended.handle; });
    // A handle that belongs to no slot is ignored.
    if (found == m_slots.end())
        return;
    Slot& slot = **found;
    const size_t index = slot.file;
    FileDownload& file = *files[index];
    Mirror& mirror = m_mirrors[slot.mirror];
    --mirror.running;
    const bool mirrorFailed = MirrorFailed(ended.code);
    // A transfer that connected, or succeeded, proves the mirror answers unless its code was a
    // connection failure.
    if (!mirrorFailed && (slot.answered || ended.code == CURLE_OK))
        mirror.answered = true;
    // A refusal counts as one only when other transfers to the mirror ran when this one started or
    // run still.
    const FileDownload::Next next = file.End(slot.handle, ended.code, slot.shared || mirror.running > 0, m_report);
    slot.file = kNoFile;
    m_busyPaths.erase(file.Key());
    switch (next) {
    case FileDownload::Next::Installed:
        ++installed;
        break;
    case FileDownload::Next::SameMirror:
        m_pending.insert(index);
        break;
    case FileDownload::Next::Refused:
        // The limit drops to the transfers still running, but never below 1: with 3 still running
        // it becomes 3.
        mirror.limit = std::max(1, mirror.running);
        m_pending.insert(index);
        break;
    case FileDownload::Next::NextMirror:
        // The mirror is marked dead and reported once; later files skip it in StartWhatCan.
        if (mirrorFailed && !mirror.dead) {
            mirror.dead = true;
            Report(m_report, "Mirror " + HostOf(mirror.url) + " failed; it is not tried again in this run.");
        }
        ++file.m_mirror;
        m_pending.insert(index);
        break;
    // Not requeued: no mirror can help a file that cannot be written here.
    case FileDownload::Next::LocalFailure:
        GiveUp(file);
        break;
    }
}
