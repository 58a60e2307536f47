#include "DownloadScheduler.h"

#include <algorithm>

#include "BusyPause.h"
#include "HttpProxy.h"
#include "MirrorSpread.h"
#include "UrlName.h"

namespace {

constexpr size_t kNoFile = static_cast<size_t>(-1);
// How often one file's unanswered request is sent again before it counts as a failure:
// a server that never answers it must not hold the run.
constexpr int kSendAgainTries = 20;

// The connection failed, or the server stopped sending: a dead or stalled mirror.
bool MirrorFailed(TransferEnd end)
{
    return end == TransferEnd::Unreachable || end == TransferEnd::Stalled;
}

constexpr long kFtpOpeningData = 150;
constexpr long kFtpDataAlreadyOpen = 125;

// After the login, an FTP data connection broke before its first byte with no reply
// that says why, or the one that opened it: as a server that wants each TLS data
// connection on its own control connection's session turns the others away (vsftpd
// answers 522 once libcurl has given the connection up, ProFTPD closes it).
bool DataConnectionBroke(const TransferOutcome& outcome, bool loggedIn)
{
    const long code = outcome.responseCode;
    return loggedIn && outcome.bytes == 0
           && (outcome.end == TransferEnd::ServerError || outcome.end == TransferEnd::Cut
               || outcome.end == TransferEnd::Unanswered)
           && (code == 0 || code == kFtpOpeningData || code == kFtpDataAlreadyOpen);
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
            auto& expected = m_scheduler.m_expected[m_slot.file];
            if (!expected.sized && downloadTotal > static_cast<double>(expected.bytes))
                m_scheduler.Expect(expected, static_cast<uint64_t>(downloadTotal)); // the total only grows
            m_slot.uploadTotal = uploadTotal;
            m_slot.uploaded = uploaded;
            return m_scheduler.ReportProgress();
        }

    private:
        DownloadScheduler& m_scheduler;
        Slot& m_slot;
    };

    Slot(DownloadScheduler& owner, bool forStream) : scheduler(owner), stream(forStream) {}

    DownloadScheduler& scheduler;
    const bool stream; // for the streams of a multiplexed connection: a smaller receive buffer
    size_t file = kNoFile;
    size_t mirror = 0;
    bool answered = false; // a connection for this transfer stood
    bool shared = false;   // other transfers to the mirror ran when this one started
    bool started = false;
    bool withheld = false; // its request was kept back: the mirror's connection is full
    SharedConnection::Place place; // on its mirror's connection
    double downloadTotal = 0, downloaded = 0, uploadTotal = 0, uploaded = 0;
    TransferHandle handle;
};

// The slots one attempt takes; those it took stay bound to its file.
class DownloadScheduler::AttemptTransfers : public Download::Transfers {
public:
    AttemptTransfers(DownloadScheduler& scheduler, size_t file, size_t mirror)
        : m_scheduler(scheduler), m_file(file), m_mirror(mirror)
    {
    }
    TransferHandle& Add() override { return Take(m_mirror); }
    TransferHandle* AddOn(const std::string& url) override
    {
        const auto& mirrors = m_scheduler.m_mirrors;
        const auto found = std::find_if(mirrors.begin(), mirrors.end(), [&](const Mirror& m) { return m.url == url; });
        if (found == mirrors.end())
            return nullptr;
        const size_t index = static_cast<size_t>(found - mirrors.begin());
        const int taken = static_cast<int>(std::count_if(m_taken.begin(), m_taken.end(),
                                                         [&](const Slot* slot) { return slot->mirror == index; }));
        // Every transfer bound to a file counts toward the run's limit, those whose ends
        // are still to be heard included. A mirror: one until a connection stands there.
        const auto& slots = m_scheduler.m_slots;
        const int bound = static_cast<int>(
            std::count_if(slots.begin(), slots.end(), [](const std::unique_ptr<Slot>& slot) { return slot->file != kNoFile; }));
        const bool room = found->running + taken < (found->answered ? found->limit : 1)
                          && bound < m_scheduler.m_maxTransfers;
        if (found->dead || found->pausedUntil > std::chrono::steady_clock::now() || !room)
            return nullptr;
        return &Take(index);
    }
    void Stop(TransferHandle& handle) override { m_scheduler.m_transfers->Stop(handle); }
    const std::vector<Slot*>& Taken() const { return m_taken; }

private:
    TransferHandle& Take(size_t mirror)
    {
        Slot& slot = m_scheduler.FreeSlot(m_scheduler.m_mirrors[mirror].multiplexed);
        slot.file = m_file;
        slot.mirror = mirror;
        slot.answered = false;
        slot.started = false;
        slot.withheld = false;
        slot.place = {};
        slot.shared = m_scheduler.m_mirrors[mirror].running > 0;
        slot.downloadTotal = slot.downloaded = slot.uploadTotal = slot.uploaded = 0;
        m_taken.push_back(&slot);
        return slot.handle;
    }

    DownloadScheduler& m_scheduler;
    size_t m_file;
    size_t m_mirror;
    std::vector<Slot*> m_taken;
};

DownloadScheduler::DownloadScheduler(const std::list<std::string>& mirrors, int maxTransfers,
                                     const TransferLimits& limits, FtpTlsTrust& ftpTrust,
                                     TransferProgressFunctor* progress, MessageCallback report)
    : m_maxTransfers(maxTransfers), m_mostInFlight(maxTransfers), m_limits(limits), m_ftpTrust(ftpTrust),
      m_progress(progress), m_report(report), m_transfers(std::make_unique<ConcurrentTransfers>())
{
    for (const std::string& url : mirrors) {
        Mirror mirror;
        mirror.url = url;
        mirror.login = ServerAndLogin(url);
        mirror.limit = maxTransfers;
        mirror.ceiling = maxTransfers;
        m_mirrors.push_back(mirror);
    }
}

DownloadScheduler::~DownloadScheduler() = default;

void DownloadScheduler::KnownMultiplexed(const std::string& url)
{
    for (Mirror& mirror : m_mirrors) {
        if (SchemeOf(mirror.url) != SchemeOf(url) || HostOf(mirror.url) != HostOf(url) || mirror.multiplexed)
            continue;
        mirror.answered = true; // a connection stands there already
        Multiplexed(mirror);
    }
}

void DownloadScheduler::KnownLogin(const std::string& url)
{
    if (IsFtpUrl(url))
        LoginWorked(ServerAndLogin(url));
}

void DownloadScheduler::LoginWorked(const std::string& login)
{
    for (Mirror& mirror : m_mirrors) {
        if (mirror.login == login)
            mirror.loginWorked = true;
    }
}

DownloadScheduler::Slot& DownloadScheduler::FreeSlot(bool stream)
{
    for (auto& slot : m_slots) {
        if (slot->file == kNoFile && slot->stream == stream)
            return *slot;
    }
    m_slots.push_back(std::make_unique<Slot>(*this, stream));
    Slot& slot = *m_slots.back();
    // Without a functor libcurl would draw its own meter on standard error.
    if (m_progress != nullptr) {
        slot.handle.ProgressOn();
        slot.handle.SetProgressFunctor(std::make_unique<Slot::Progress>(*this, slot));
    }
    slot.handle.SetHeaderFunctor(std::make_unique<DiscardHeaderFunctor>());
    slot.handle.SetConnectedCallback(&DownloadScheduler::Connected, &slot);
    slot.handle.SetDebugFunctor(std::make_unique<DebugLogFunctor>());
    slot.handle.SetSafetyLimits(m_limits);
    if (m_share != nullptr)
        slot.handle.Share(*m_share);
    if (stream)
        slot.handle.SetReceiveBuffer(kStreamReceiveBufferBytes);
    return slot;
}

bool DownloadScheduler::Connected(void* raw, int localPort)
{
    Slot& slot = *static_cast<Slot*>(raw);
    slot.answered = true;
    Mirror& mirror = slot.scheduler.m_mirrors[slot.mirror];
    // An FTP transfer gets here once its login worked.
    if (!mirror.loginWorked && IsFtpUrl(mirror.url))
        slot.scheduler.LoginWorked(mirror.login);
    if (!mirror.answered) {
        mirror.answered = true;
        slot.scheduler.m_wake = true; // the files waiting for this mirror may start now
    }
    return slot.scheduler.OnConnection(mirror, slot, localPort);
}

bool DownloadScheduler::OnConnection(Mirror& mirror, Slot& slot, int localPort)
{
    if (mirror.connection.Join(slot.place, localPort, mirror.multiplexed))
        return true;
    // One stream more than the connection takes: as many as it carries are the mirror's.
    mirror.limit = std::min(mirror.limit, mirror.connection.Carried());
    slot.withheld = true;
    return false;
}

void DownloadScheduler::Multiplexed(Mirror& mirror)
{
    mirror.multiplexed = true;
    // Its transfers in flight are streams from now on.
    m_onStreams += mirror.running;
    m_onConnections -= mirror.running;
    if (m_maxTransfers == 1)
        return; // asked for one at a time
    mirror.ceiling = kMostStreams;
    m_mostInFlight = std::max(m_mostInFlight, mirror.ceiling);
    if (mirror.limit < m_maxTransfers)
        return; // lowered by a busy answer meanwhile: it climbs back a round at a time
    // While libcurl keeps to the one connection, those past the server's limit wait
    // there; beside a mirror of many connections they would each open one, so the limit
    // climbs a stream for each delivered, to what the connection turns out to carry.
    if (OnlyStreamsInFlight())
        mirror.limit = mirror.ceiling;
    else
        mirror.rampUp = true;
}

bool DownloadScheduler::SendAgain(Slot& slot, const TransferOutcome& outcome)
{
    Mirror& mirror = m_mirrors[slot.mirror];
    // A stream a GOAWAY did not process was never seen by the server (RFC 9113, 6.8),
    // and an HTTP request without any answer is retried as browsers do.
    if (outcome.end != TransferEnd::Unanswered || !IsHttpUrl(mirror.url) || m_sentAgain[slot.file] >= kSendAgainTries)
        return false;
    ++m_sentAgain[slot.file];
    mirror.connection.Leave(slot.place);
    if (mirror.multiplexed)
        FewerPerConnection(mirror);
    slot.answered = false;
    slot.place = {};
    slot.handle.OwnConnection(mirror.connectionPerRequest);
    m_transfers->OneConnectionPerServer(mirror.multiplexed && OnlyStreamsInFlight());
    return m_transfers->Start(slot.handle);
}

void DownloadScheduler::FewerPerConnection(Mirror& mirror)
{
    mirror.rampUp = false;
    const int served = mirror.connection.Served();
    if (served > 1) {
        mirror.ceiling = std::min(mirror.ceiling, served);
        mirror.limit = std::min(mirror.limit, served);
        return;
    }
    // One request a connection: a connection a transfer, as many at once as on HTTP/1.1.
    mirror.connectionPerRequest = true;
    mirror.multiplexed = false;
    m_onStreams -= mirror.running;
    m_onConnections += mirror.running;
    mirror.limit = m_maxTransfers;
    mirror.ceiling = m_maxTransfers;
}

bool DownloadScheduler::OnlyStreamsInFlight() const
{
    return m_onConnections == 0;
}

void DownloadScheduler::CountRunning(Mirror& mirror, int change)
{
    mirror.running += change;
    (mirror.multiplexed ? m_onStreams : m_onConnections) += change;
}

bool DownloadScheduler::RoomFor(const Mirror& mirror) const
{
    if (mirror.running >= (mirror.answered ? mirror.limit : 1))
        return false;
    if (mirror.multiplexed)
        return true;
    return static_cast<int>(m_transfers->Running()) - m_onStreams < m_maxTransfers;
}

bool DownloadScheduler::ReportProgress()
{
    if (m_progress == nullptr || m_cancelled)
        return !m_cancelled;
    // One transfer at a time passes every report on, as a single transfer would.
    if (m_maxTransfers > 1) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastProgress < std::chrono::milliseconds(kProgressIntervalMs))
            return true;
        m_lastProgress = now;
    }
    double downloadTotal = 0, downloaded = 0, uploadTotal = 0, uploaded = 0;
    for (const auto& slot : m_slots) {
        if (!slot->started)
            continue;
        downloadTotal += slot->downloadTotal;
        downloaded += slot->downloaded;
        uploadTotal += slot->uploadTotal;
        uploaded += slot->uploaded;
    }
    m_progress->RunProgressed(Standing());
    if (!(*m_progress)(downloadTotal, downloaded, uploadTotal, uploaded))
        m_cancelled = true;
    return !m_cancelled;
}

void DownloadScheduler::Expect(Expected& expected, uint64_t bytes)
{
    m_bytesExpected += bytes - expected.bytes;
    expected.bytes = bytes;
}

RunProgress DownloadScheduler::Standing() const
{
    RunProgress run;
    run.filesDone = m_done != nullptr ? *m_done : 0;
    run.filesTotal = m_filesTotal;
    run.bytesTotal = m_bytesExpected;
    run.bytesDone = m_bytesLanded;
    std::vector<size_t> counted; // files of several transfers, counted once each
    for (const auto& slot : m_slots) {
        if (!slot->started)
            continue;
        const Expected& expected = m_expected[slot->file];
        if (expected.done)
            continue;
        if (const auto fetched = (*m_files)[slot->file]->BytesFetched()) {
            if (std::find(counted.begin(), counted.end(), slot->file) == counted.end()) {
                counted.push_back(slot->file);
                run.bytesDone += std::min(*fetched, expected.bytes);
            }
            run.bytesDone += static_cast<uint64_t>(std::max(0.0, slot->downloaded));
            continue;
        }
        // A continued transfer announces what is left: the rest of the file is here.
        const double remaining = slot->downloadTotal - slot->downloaded;
        const double present = expected.sized && slot->downloadTotal > 0
                                   ? static_cast<double>(expected.bytes) - std::max(0.0, remaining)
                                   : slot->downloaded;
        run.bytesDone += static_cast<uint64_t>(std::max(0.0, std::min(present, static_cast<double>(expected.bytes))));
    }
    run.bytesTotal = std::max(run.bytesTotal, run.bytesDone);
    return run;
}

void DownloadScheduler::Run(std::vector<std::unique_ptr<Download>>& files, int& done)
{
    m_done = &done;
    m_files = &files;
    m_filesTotal = static_cast<int>(files.size());
    m_nextMirror.assign(files.size(), 0);
    m_mirrorsPassed.assign(files.size(), 0);
    if (!m_weights.empty() && m_weights.size() == m_mirrors.size()) {
        std::vector<std::optional<uint64_t>> sizes;
        for (const auto& file : files)
            sizes.push_back(file->ExpectedBytes());
        m_nextMirror = SpreadFiles(m_weights, sizes);
    }
    m_busyTries.assign(files.size(), 0);
    m_sentAgain.assign(files.size(), 0);
    m_expected.assign(files.size(), Expected{});
    for (size_t i = 0; i < files.size(); ++i) {
        m_pending.insert(i);
        if (const auto bytes = files[i]->ExpectedBytes()) {
            m_expected[i].sized = true;
            Expect(m_expected[i], *bytes);
        }
    }
    if (m_progress != nullptr)
        m_progress->RunProgressed(Standing());
    for (;;) {
        StartWhatCan(files);
        if (m_transfers->Running() == 0) {
            if (WaitForPausedMirror())
                continue;
            break; // nothing is waiting either: every pending file could start
        }
        for (const ConcurrentTransfers::Ended& ended : m_transfers->WaitForSome(m_wake, NextPauseEnd()))
            Finish(ended, files);
    }
}

std::chrono::steady_clock::time_point DownloadScheduler::NextPauseEnd() const
{
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    for (const Mirror& mirror : m_mirrors) {
        if (mirror.pausedUntil > now)
            next = std::min(next, mirror.pausedUntil);
    }
    return next;
}

bool DownloadScheduler::WaitForPausedMirror()
{
    if (m_cancelled || m_pending.empty())
        return false;
    const auto until = NextPauseEnd();
    if (until == std::chrono::steady_clock::time_point::max())
        return false;
    if (!PauseUntil(until, m_progress)) {
        m_cancelled = true;
        return false;
    }
    return true;
}

void DownloadScheduler::PassMirror(size_t index)
{
    m_nextMirror[index] = (m_nextMirror[index] + 1) % m_mirrors.size();
    ++m_mirrorsPassed[index];
}

void DownloadScheduler::StartWhatCan(std::vector<std::unique_ptr<Download>>& files)
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_pending.begin();
         !m_cancelled && it != m_pending.end() && static_cast<int>(m_transfers->Running()) < m_mostInFlight;) {
        const size_t index = *it;
        Download& file = *files[index];
        while (m_mirrorsPassed[index] < m_mirrors.size() && m_mirrors[m_nextMirror[index]].dead)
            PassMirror(index);
        if (m_mirrorsPassed[index] >= m_mirrors.size()) {
            file.GiveUp(m_report);
            it = m_pending.erase(it);
            continue;
        }
        Mirror& mirror = m_mirrors[m_nextMirror[index]];
        if (!RoomFor(mirror) || mirror.pausedUntil > now || m_busyPaths.count(file.Key()) != 0) {
            ++it;
            continue;
        }
        m_pending.erase(it);
        StartAttempt(index, file, mirror);
        // A file that could not start is pending again in its place, on its next mirror.
        it = m_pending.lower_bound(index);
    }
}

void DownloadScheduler::StartAttempt(size_t index, Download& file, Mirror& mirror)
{
    AttemptTransfers transfers(*this, index, m_nextMirror[index]);
    Download::Next failure = Download::Next::NextMirror;
    if (!file.Begin(transfers, mirror.url, m_report, failure)) {
        for (Slot* slot : transfers.Taken())
            slot->file = kNoFile;
        AfterAttempt(index, file, mirror, failure, false);
        return;
    }
    m_busyPaths.insert(file.Key());
    StartTaken(index, file, mirror, transfers);
}

void DownloadScheduler::StartTaken(size_t index, Download& file, Mirror& mirror, AttemptTransfers& transfers)
{
    Refresh(index, file);
    for (Slot* slot : transfers.Taken()) {
        m_ftpTrust.Prepare(slot->handle);
        slot->handle.OwnConnection(m_mirrors[slot->mirror].connectionPerRequest);
        m_transfers->OneConnectionPerServer(m_mirrors[slot->mirror].multiplexed && OnlyStreamsInFlight());
        if (m_transfers->Start(slot->handle)) {
            slot->started = true;
            CountRunning(m_mirrors[slot->mirror], 1); // an attempt that spreads a file runs on several
            continue;
        }
        // Ends at once, as a failed transfer of the attempt.
        slot->file = kNoFile;
        AttemptTransfers none(*this, index, m_nextMirror[index]);
        const Download::Next next = file.End(none, slot->handle,
                                             {TransferEnd::ServerError, 0, 0, "cannot start a transfer"}, false,
                                             m_report);
        for (Slot* unused : none.Taken())
            unused->file = kNoFile; // a transfer that cannot start gets no followers
        if (next != Download::Next::Running)
            AfterAttempt(index, file, mirror, next, false);
    }
}

void DownloadScheduler::Refresh(size_t index, const Download& file)
{
    Expected& expected = m_expected[index];
    const auto bytes = file.ExpectedBytes();
    if (expected.sized && bytes && *bytes != expected.bytes)
        Expect(expected, *bytes);
}

void DownloadScheduler::Finish(const ConcurrentTransfers::Ended& ended, std::vector<std::unique_ptr<Download>>& files)
{
    const auto found = std::find_if(m_slots.begin(), m_slots.end(),
                                    [&](const std::unique_ptr<Slot>& slot) { return &slot->handle == ended.handle; });
    if (found == m_slots.end())
        return;
    Slot& slot = **found;
    // The same transfer again where the trust says so: it failed before any byte came.
    if (!m_cancelled && m_ftpTrust.RetryUnverified(slot.handle, ended.outcome, m_limits.ftpTls, m_report)
        && m_transfers->Start(slot.handle))
        return;
    if (!m_cancelled && SendAgain(slot, ended.outcome))
        return;
    const size_t index = slot.file;
    Download& file = *files[index];
    // The mirror of this transfer, and that of its attempt: another one's for a file
    // spread over several.
    Mirror& mirror = m_mirrors[slot.mirror];
    const size_t attempt = m_nextMirror[index];
    Mirror& attemptMirror = m_mirrors[attempt];
    CountRunning(mirror, -1);
    mirror.connection.Leave(slot.place, ended.outcome.end == TransferEnd::Complete);
    m_bytesReceived += ended.outcome.bytes;
    TransferOutcome outcome = ended.outcome;
    if (outcome.multiplexed && !mirror.multiplexed && !mirror.connectionPerRequest)
        Multiplexed(mirror);
    // Kept back as one stream too many: the connection turned it away, in effect.
    if (slot.withheld)
        outcome.end = TransferEnd::Busy;
    // Once its login has worked, a server that says 530 is counting connections.
    if (outcome.end == TransferEnd::LoginDenied && mirror.loginWorked)
        outcome.end = TransferEnd::Busy;
    // The control connection stood, its data connection did not: the server's ports
    // or its passive mode, not the mirror's reach.
    if (outcome.end == TransferEnd::Unreachable && slot.answered && IsFtpUrl(mirror.url))
        outcome.end = TransferEnd::DataRefused;
    const bool mirrorFailed = MirrorFailed(outcome.end);
    if (!mirrorFailed && (slot.answered || outcome.end == TransferEnd::Complete))
        mirror.answered = true;
    const bool shared = slot.shared || mirror.running > 0 || slot.withheld;
    // An FTP server that wants each data connection on its control connection's TLS
    // session turns away the ones that came with another's (libcurl keeps one per
    // server for all of them): fewer connections, or the same one asked again, do not.
    // (Through an HTTP proxy there is no TLS session of ours.)
    const char* refused = nullptr; // what the server turned away, where it was not busy
    if (IsFtpUrl(mirror.url) && !ThroughHttpProxy(mirror.url)
        && ((outcome.end == TransferEnd::Cut && (shared || outcome.bytes == 0)) || DataConnectionBroke(outcome, slot.answered))) {
        outcome.end = TransferEnd::Busy;
        refused = "a TLS data connection that did not reuse its control connection's session";
    }
    // Out of passive ports while other transfers hold them: fewer at once.
    if (outcome.end == TransferEnd::DataRefused && shared)
        outcome.end = TransferEnd::Busy;
    // Refused beside others, a file waits for fewer; refused alone, for a pause, a few times.
    const bool refusalPossible = shared || MayWaitOutBusy(m_busyTries[index]);
    AttemptTransfers more(*this, index, attempt);
    const Download::Next next = file.End(more, slot.handle, outcome, refusalPossible, m_report);
    Heard(mirror, index, outcome, shared, next == Download::Next::Refused, refused);
    if (next == Download::Next::Done) {
        Expected& expected = m_expected[index];
        if (!expected.sized && outcome.bytes > expected.bytes)
            Expect(expected, outcome.bytes);
    }
    slot.file = kNoFile;
    slot.started = false;
    if (next == Download::Next::Running) {
        StartTaken(index, file, attemptMirror, more);
        return;
    }
    for (Slot* unused : more.Taken())
        unused->file = kNoFile; // an attempt that ended starts nothing more
    Refresh(index, file);
    AfterAttempt(index, file, attemptMirror, next, mirrorFailed && slot.mirror == attempt);
}

void DownloadScheduler::Heard(Mirror& mirror, size_t index, const TransferOutcome& outcome, bool shared,
                              bool refused, const char* what)
{
    if (!mirror.loginWorked && (outcome.end == TransferEnd::Complete || outcome.end == TransferEnd::NotFound))
        LoginWorked(mirror.login);
    if (outcome.end == TransferEnd::Complete) {
        mirror.busyInARow = 0;
        // Each stream delivered earns another until the first refusal, so that the
        // connection fills in a few round trips without many past its server's limit.
        if (mirror.rampUp) {
            mirror.limit = std::min(mirror.limit + 1, mirror.ceiling);
            return;
        }
        // A busy spell passes: a round of deliveries at the lowered limit earns one more.
        if (mirror.limit < mirror.ceiling && ++mirror.deliveredInARow >= mirror.limit) {
            ++mirror.limit;
            mirror.deliveredInARow = 0;
        }
        return;
    }
    if (!refused)
        return;
    mirror.deliveredInARow = 0;
    if (shared && outcome.retryAfterSeconds == 0)
        return; // fewer at once is the answer: AfterAttempt lowers the limit
    ++m_busyTries[index];
    const auto now = std::chrono::steady_clock::now();
    const auto pause = BusyPause(++mirror.busyInARow, outcome.retryAfterSeconds);
    if (now + pause <= mirror.pausedUntil)
        return;
    if (mirror.pausedUntil <= now) {
        Report(m_report, what != nullptr ? RefusedLine(HostOf(mirror.url), what, pause)
                                         : BusyLine(HostOf(mirror.url), pause));
    }
    mirror.pausedUntil = now + pause;
}

void DownloadScheduler::AfterAttempt(size_t index, Download& file, Mirror& mirror, Download::Next next,
                                     bool mirrorFailed)
{
    m_busyPaths.erase(file.Key());
    if (next == Download::Next::Done) {
        ++*m_done;
        m_expected[index].done = true;
        m_bytesLanded += m_expected[index].bytes;
        if (m_progress != nullptr)
            m_progress->RunProgressed(Standing());
        return;
    }
    if (m_cancelled) // what arrived stays for the next run; nothing more is tried
        return;
    switch (next) {
    case Download::Next::Running:
    case Download::Next::Done:
        break;
    case Download::Next::SameMirror:
        m_pending.insert(index);
        break;
    case Download::Next::Refused:
        mirror.rampUp = false;
        mirror.limit = std::min(mirror.limit, LimitAfterRefusal(mirror.running));
        m_pending.insert(index);
        break;
    case Download::Next::NextMirror:
        if (mirrorFailed && !mirror.dead) {
            mirror.dead = true;
            Report(m_report, "Mirror " + HostOf(mirror.url) + " failed; it is not tried again in this run.");
        }
        PassMirror(index);
        m_busyTries[index] = 0;
        m_pending.insert(index);
        break;
    case Download::Next::GiveUp:
        file.GiveUp(m_report);
        break;
    }
}
