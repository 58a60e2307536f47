// The pool of transfers of a run: up to a given number of Downloads in flight at once,
// started in list order, each trying the mirrors in manifest order from its first: the
// first mirror, or with weights the one SpreadFiles gives it, after which it falls over
// to the next ones in turn (wrapping round to those before it). A mirror runs one
// transfer until a connection to it stands, then as many as it accepts: one that turns
// an extra connection away gets fewer from then on, and one whose connection failed is
// not tried again in this run. A mirror whose connection turns out multiplexed (HTTP/2)
// carries its transfers as streams of that one connection: up to kMostStreams, or as
// many as the connection takes (while only streams are in flight, libcurl holds those
// past it; beside other transfers, libcurl wanting a second connection says it is
// full), beside the run's limit for the others; a run limited to one transfer keeps one
// there too.
// The progress functor hears the bytes of every transfer in flight together, and each
// file that lands; when it answers false, the run is cancelled: the transfers end and
// nothing more starts. Used by the update run and by
// the publisher's check, on one thread; all callbacks come from Run.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ConcurrentTransfers.h"
#include "Download.h"
#include "FtpTlsTrust.h"
#include "MessageCallback.h"
#include "SharedConnection.h"
#include "Transfer.h"
#include "TransferShare.h"

// Each progress report costs a hand-over to the window: with many transfers at once,
// fifty a second show the bars as well as thousands.
constexpr int kProgressIntervalMs = 20;

class DownloadScheduler {
public:
    // Throws curlpp::RuntimeError when the transfers cannot be set up. The trust is
    // borrowed for the scheduler's life: the run's, so a host is judged once a run.
    DownloadScheduler(const std::list<std::string>& mirrors, int maxTransfers, const TransferLimits& limits,
                      FtpTlsTrust& ftpTrust, TransferProgressFunctor* progress, MessageCallback report);
    ~DownloadScheduler();

    // Before Run: each file starts at the mirror SpreadFiles gives it by these weights,
    // one per mirror; empty (or another count): every file starts at the first.
    void SpreadByWeight(std::vector<uint32_t> weights) { m_weights = std::move(weights); }

    // Before Run: every transfer takes its connections from share and leaves them there
    // (the manifest's among them); borrowed for the scheduler's life.
    void ShareConnections(TransferShare& share) { m_share = &share; }
    // Before Run: a connection to url's server is known to be multiplexed (the manifest
    // came on it): the mirrors there carry streams from their first file.
    void KnownMultiplexed(const std::string& url);
    // Before Run: a login with url's account on its server worked (the manifest's): a
    // mirror there with that login takes a later 530 as a limit from its first file.
    void KnownLogin(const std::string& url);

    // Fetches every file, raising done by one for each that reports Done; calls GiveUp
    // for each that no mirror delivered.
    void Run(std::vector<std::unique_ptr<Download>>& files, int& done);
    bool Cancelled() const { return m_cancelled; }
    // Body bytes every transfer of the run received, failed attempts included.
    uint64_t BytesReceived() const { return m_bytesReceived; }

    // Sums the transfers in flight for the progress functor, at most every
    // kProgressIntervalMs while several run; false cancels the run.
    bool ReportProgress();
    // Where the run as a whole stands (for RunProgressed).
    RunProgress Standing() const;

private:
    struct Mirror {
        std::string url;
        std::string login;     // ServerAndLogin of url
        bool answered = false; // some transfer got a reply: more than one may run
        bool dead = false;
        bool loginWorked = false; // a login with its account worked on its server: a later 530 is a limit
        int limit;
        int ceiling;              // the most its limit climbs back to
        bool multiplexed = false; // its transfers are streams of one connection
        SharedConnection connection; // the one its streams share, when multiplexed
        bool rampUp = false;      // multiplexed, and no stream refused yet: the limit grows fast
        bool connectionPerRequest = false; // its server answers one request a connection
        int running = 0;
        int deliveredInARow = 0; // since the limit last moved: it climbs back by one a round
        int busyInARow = 0;      // busy answers with nothing else running, since the last delivery
        std::chrono::steady_clock::time_point pausedUntil{}; // busy: nothing starts there before
    };
    struct Slot;
    class AttemptTransfers;

    void StartWhatCan(std::vector<std::unique_ptr<Download>>& files);
    void StartAttempt(size_t index, Download& file, Mirror& mirror);
    void StartTaken(size_t index, Download& file, Mirror& mirror, AttemptTransfers& transfers);
    // Takes in what the file now expects to fetch.
    void Refresh(size_t index, const Download& file);
    void Finish(const ConcurrentTransfers::Ended& ended, std::vector<std::unique_ptr<Download>>& files);
    void AfterAttempt(size_t index, Download& file, Mirror& mirror, Download::Next next, bool mirrorFailed);
    // A transfer to mirror ended as outcome for file index (shared: others ran there;
    // refused: the file waits to try it again; what: what the server turned away, where
    // it was not busy, for the line that says so).
    void Heard(Mirror& mirror, size_t index, const TransferOutcome& outcome, bool shared, bool refused,
               const char* what);
    // Nothing runs and every file left waits for a busy mirror: sleeps until the first
    // may be asked again; false when none waits (or the run was cancelled meanwhile).
    bool WaitForPausedMirror();
    std::chrono::steady_clock::time_point NextPauseEnd() const;
    // A slot not in use, for a stream of a multiplexed connection or not.
    Slot& FreeSlot(bool stream);
    static bool Connected(void* slot, int localPort);
    // Whether a transfer of mirror may send its request on the connection at localPort.
    bool OnConnection(Mirror& mirror, Slot& slot, int localPort);
    void Multiplexed(Mirror& mirror);
    // A transfer the server never answered goes again at once, costing its file no try;
    // false when it is not such a one, or has been sent again too often.
    bool SendAgain(Slot& slot, const TransferOutcome& outcome);
    // A multiplexed mirror's server left requests unanswered: its connections carry no
    // more at once than one of them delivered, and at one, one request each.
    void FewerPerConnection(Mirror& mirror);
    // A login worked on mirror: on every mirror with its server and account.
    void LoginWorked(const std::string& login);
    // No transfer is in flight on a mirror of a connection a transfer: libcurl may keep
    // to one connection a server, and queue the streams past its limit itself.
    bool OnlyStreamsInFlight() const;
    // Moves mirror's count of transfers in flight, and the run's sums with it.
    void CountRunning(Mirror& mirror, int change);
    // Whether one more transfer may start on mirror, as the run's limits stand.
    bool RoomFor(const Mirror& mirror) const;

    std::vector<Mirror> m_mirrors;
    int m_maxTransfers; // on mirrors of a connection a transfer
    int m_mostInFlight; // in all
    // Sums of running over the mirrors, multiplexed or not, kept as they change: deciding
    // whether a transfer may start does not walk the mirrors.
    int m_onStreams = 0;
    int m_onConnections = 0;
    TransferLimits m_limits;
    FtpTlsTrust& m_ftpTrust;
    TransferShare* m_share = nullptr;
    TransferProgressFunctor* m_progress;
    MessageCallback m_report;
    std::chrono::steady_clock::time_point m_lastProgress{};
    bool m_wake = false; // a mirror has just answered: more transfers may start
    bool m_cancelled = false;
    uint64_t m_bytesReceived = 0;
    int m_filesTotal = 0;
    int* m_done = nullptr; // Run's count of files done
    const std::vector<std::unique_ptr<Download>>* m_files = nullptr; // Run's files
    // Per file: what the run expects of it (its size, or the most its transfers
    // announced), and whether it is in.
    struct Expected {
        uint64_t bytes = 0;
        bool sized = false;
        bool done = false;
    };
    std::vector<Expected> m_expected;
    // Sums over m_expected, kept as it changes: a progress report does not walk the list.
    uint64_t m_bytesExpected = 0;
    uint64_t m_bytesLanded = 0; // of the files done
    void Expect(Expected& expected, uint64_t bytes);
    std::set<size_t> m_pending; // indices of files waiting for their next attempt
    std::vector<uint32_t> m_weights;
    std::vector<size_t> m_nextMirror;    // per file: the mirror of its next attempt
    std::vector<size_t> m_mirrorsPassed; // per file: mirrors it has gone past, of all
    // Moves the file's next attempt on to the mirror after, in turn.
    void PassMirror(size_t index);
    std::vector<int> m_busyTries;     // per file: busy answers from that mirror so far
    std::vector<int> m_sentAgain;     // per file: its unanswered requests sent again
    std::set<std::string> m_busyPaths; // one download at a time writes a local file
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Declared last: it gives the handles back to the slots before they go.
    std::unique_ptr<ConcurrentTransfers> m_transfers;
};
