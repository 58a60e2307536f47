#include "MirrorCheck.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BusyPause.h"
#include "Download.h"
#include "DownloadScheduler.h"
#include "DownloadSink.h"
#include "EntryCheck.h"
#include "StatusText.h"
#include "Transfer.h"
#include "UrlName.h"

namespace {

constexpr int kTransfersAtOnce = 8;
constexpr size_t kMirrorColumnWidth = 44;
constexpr int kShareWidth = 7; // "100.0%" and a blank

// A mirror URL from the manifest as a line shows it: never its login, never a control character.
std::string ShownMirror(const std::string& mirror)
{
    return VisibleText(WithoutLogin(mirror));
}

enum class Verdict { Correct, Missing, Wrong, Unreachable };

struct Tally {
    std::vector<std::string> names[4];
    size_t Count(Verdict verdict) const { return names[static_cast<int>(verdict)].size(); }
};

// On a terminal: one line on standard error that the check rewrites as files finish.
class ProgressShown {
public:
    ProgressShown() : m_terminal(isatty(fileno(stderr)) != 0) {}
    void Show(const std::string& mirror, size_t done, size_t total)
    {
        if (!m_terminal)
            return;
        std::fprintf(stderr, "\r\033[KChecking %s: %zu of %zu files", mirror.c_str(), done, total);
        std::fflush(stderr);
    }
    void End()
    {
        if (m_terminal)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    bool m_terminal;
};

// What one mirror's check of all files shares: the tally and the progress line.
struct MirrorRound {
    std::string shown;
    size_t total;
    size_t finished = 0;
    Tally tally;
    ProgressShown& progress;

    void Record(const FileEntry& entry, Verdict verdict)
    {
        // As the updater shows a path: a manifest's "quorv\maps\" is quorv/maps/ there.
        std::string shownAs = entry.localpath + entry.name;
        std::replace(shownAs.begin(), shownAs.end(), '\\', '/');
        tally.names[static_cast<int>(verdict)].push_back(shownAs);
        progress.Show(shown, ++finished, total);
    }
};

// One file fetched from one mirror and judged, its bytes kept nowhere. The scheduler
// gives it the updater's manners: a mirror that limits connections gets fewer, a dead
// one is tried once, and every file it then could not fetch counts as unreachable.
class FileCheck : public Download {
public:
    FileCheck(const FileEntry& entry, size_t index, uint64_t unsizedLimit, MirrorRound& round)
        : m_entry(entry), m_limit(entry.size ? *entry.size : unsizedLimit), m_round(round),
          m_key("#" + std::to_string(index))
    {
    }

    bool Begin(Transfers& transfers, const std::string& mirror, MessageCallback, Next&) override
    {
        m_sink = std::make_unique<DownloadSink>(nullptr, m_limit, Sha256ModeFor(m_entry));
        TransferHandle& handle = transfers.Add();
        handle.SetMaxFileSize(m_limit);
        handle.SetWriteFunctor(*m_sink);
        handle.SetUrl(FileUrl(mirror, m_entry.name));
        return true;
    }

    Next End(Transfers&, TransferHandle& handle, const TransferOutcome& outcome, bool refusalPossible, MessageCallback) override
    {
        handle.ClearWriteFunctor();
        const std::unique_ptr<DownloadSink> sink = std::move(m_sink);
        if (IsRefusal(outcome, refusalPossible))
            return Next::Refused;
        switch (outcome.end) {
        case TransferEnd::Complete:
            return Judged(EntryMismatch(m_entry, sink->Digest()).empty() ? Verdict::Correct : Verdict::Wrong);
        case TransferEnd::TooLarge:
            return Judged(Verdict::Wrong);
        case TransferEnd::NotFound:
            return Judged(Verdict::Missing);
        default:
            break;
        }
        return Next::NextMirror; // there is none: GiveUp records it
    }

    void GiveUp(MessageCallback) override
    {
        if (!m_judged)
            m_round.Record(m_entry, Verdict::Unreachable);
    }

    const std::string& Key() const override { return m_key; }

private:
    Next Judged(Verdict verdict)
    {
        m_round.Record(m_entry, verdict);
        m_judged = true;
        return verdict == Verdict::Correct ? Next::Done : Next::GiveUp;
    }

    const FileEntry& m_entry;
    uint64_t m_limit;
    MirrorRound& m_round;
    std::string m_key; // entries are judged each on its own, whatever their paths
    bool m_judged = false;
    std::unique_ptr<DownloadSink> m_sink;
};

Tally CheckOne(const std::string& mirror, const std::vector<const FileEntry*>& files, uint64_t unsizedLimit,
               ProgressShown& progress)
{
    MirrorRound round{ShownMirror(mirror), files.size(), 0, {}, progress};
    progress.Show(round.shown, 0, files.size());
    std::vector<std::unique_ptr<Download>> checks;
    for (size_t i = 0; i < files.size(); ++i)
        checks.push_back(std::make_unique<FileCheck>(*files[i], i, unsizedLimit, round));
    FtpTlsTrust ftpTrust;
    DownloadScheduler scheduler({mirror}, kTransfersAtOnce, TransferLimits{}, ftpTrust, nullptr, nullptr);
    int correct = 0;
    scheduler.Run(checks, correct);
    return round.tally;
}

} // namespace
bool CheckMirrors(const FileList& manifest, int mirrorNumber, std::ostream& out, uint64_t unsizedLimit)
{
    std::vector<const FileEntry*> files;
    for (const FileEntry& entry : manifest.files) {
        if (!entry.conflicting) // updaters refuse it: no mirror can serve it right
            files.push_back(&entry);
    }
    // A block map is judged as a file of its own: its size and SHA-256 are its entry's.
    std::list<FileEntry> maps;
    for (const FileEntry& entry : manifest.files) {
        if (!entry.map || entry.conflicting)
            continue;
        FileEntry map;
        map.name = entry.map->name;
        map.localpath = entry.localpath;
        map.size = entry.map->size;
        map.sha256 = entry.map->sha256;
        maps.push_back(map);
        files.push_back(&maps.back());
    }
    // What a run asks of each mirror first (the rest only when one fails).
    const std::vector<uint32_t> weights = manifest.MirrorWeights();
    uint64_t weightSum = 0;
    for (const uint32_t weight : weights)
        weightSum += weight;
    bool weightsRead = true;
    auto weight = manifest.mirrorWeights.begin();
    for (auto mirror = manifest.mirrors.begin();
         mirror != manifest.mirrors.end() && weight != manifest.mirrorWeights.end(); ++mirror, ++weight) {
        if (weight->unreadable) {
            out << "Mirror " << ShownMirror(*mirror) << ": " << VisibleText(UnreadableWeightText(*weight->unreadable))
                << ".\n";
            weightsRead = false;
        }
    }
    const char* const headings[] = {"missing", "wrong", "unreachable"};
    // The first column as wide as the longest URL, so that the counts stay in columns.
    size_t width = kMirrorColumnWidth;
    for (const std::string& mirror : manifest.mirrors)
        width = std::max(width, ShownMirror(mirror).size() + 1);
    const int column = static_cast<int>(width);
    out << std::left << std::setw(column) << "Mirror" << std::right << std::setw(kShareWidth) << "share"
        << std::setw(8) << "correct" << std::setw(9)
        << "missing" << std::setw(7) << "wrong" << std::setw(13) << "unreachable" << '\n';
    bool allGood = weightsRead;
    ProgressShown progress;
    size_t index = 0;
    for (auto it = manifest.mirrors.begin(); it != manifest.mirrors.end(); ++it, ++index) {
        const std::string& mirror = *it;
        if (mirrorNumber != 0 && index + 1 != static_cast<size_t>(mirrorNumber))
            continue;
        const double share = weights.empty() ? (index == 0 ? 100.0 : 0.0) : 100.0 * weights[index] / weightSum;
        const Tally tally = CheckOne(mirror, files, unsizedLimit, progress);
        progress.End();
        std::ostringstream shareText;
        shareText << std::fixed << std::setprecision(1) << share << '%';
        out << std::left << std::setw(column) << ShownMirror(mirror) << std::right << std::setw(kShareWidth)
            << shareText.str() << std::setw(8)
            << tally.Count(Verdict::Correct) << std::setw(9) << tally.Count(Verdict::Missing) << std::setw(7)
            << tally.Count(Verdict::Wrong) << std::setw(13) << tally.Count(Verdict::Unreachable) << '\n';
        for (int verdict = 1; verdict < 4; ++verdict) {
            for (const std::string& name : tally.names[verdict])
                out << "  " << headings[verdict - 1] << ": " << VisibleText(name) << '\n';
        }
        allGood = allGood && tally.Count(Verdict::Correct) == files.size();
    }
    return allGood;
}
