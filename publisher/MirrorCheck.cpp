#include "MirrorCheck.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ConcurrentTransfers.h"
#include "DownloadSink.h"
#include "Transfer.h"
#include "UrlName.h"

namespace {

constexpr size_t kTransfersAtOnce = 8;
constexpr size_t kMirrorColumnWidth = 44;
constexpr long kNotFound = 404;
constexpr long kGone = 410;

enum class Verdict { Correct, Missing, Wrong, Unreachable };

// Everything arrived, and it is what the manifest lists.
bool Matches(const FileEntry& entry, const DownloadSink& sink)
{
    return (!entry.size || *entry.size == sink.Bytes()) && (entry.crc == 0 || sink.Crc() == entry.crc)
           && (entry.sha256.empty() || sink.Sha256Hex() == entry.sha256);
}

Verdict Judge(TransferHandle& handle, CURLcode code, const FileEntry& entry, const DownloadSink& sink)
{
    if (code == CURLE_OK)
        return Matches(entry, sink) ? Verdict::Correct : Verdict::Wrong;
    if (sink.Stopped() == DownloadSink::Stop::TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Verdict::Wrong;
    const long response = handle.ResponseCode();
    if (code == CURLE_REMOTE_FILE_NOT_FOUND
        || (code == CURLE_HTTP_RETURNED_ERROR && (response == kNotFound || response == kGone)))
        return Verdict::Missing;
    return Verdict::Unreachable;
}

struct Tally {
    std::vector<std::string> names[4];
    size_t Count(Verdict verdict) const { return names[static_cast<int>(verdict)].size(); }
};

// Every file from one mirror, several at once.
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

Tally CheckOne(const std::string& mirror, const std::vector<const FileEntry*>& files, uint64_t unsizedLimit,
               ProgressShown& progress)
{
    const std::string shown = WithoutLogin(mirror);
    size_t finished = 0;
    progress.Show(shown, 0, files.size());
    Tally tally;
    ConcurrentTransfers transfers;
    struct Slot {
        TransferHandle handle;
        std::unique_ptr<DownloadSink> sink; // keeps no bytes: only their count and digests
        const FileEntry* file = nullptr;
    };
    std::vector<std::unique_ptr<Slot>> slots;
    size_t next = 0;
    bool wake = false;
    for (;;) {
        while (next < files.size() && transfers.Running() < kTransfersAtOnce) {
            Slot* slot = nullptr;
            for (auto& candidate : slots) {
                if (candidate->file == nullptr)
                    slot = candidate.get();
            }
            if (slot == nullptr) {
                slots.push_back(std::make_unique<Slot>());
                slot = slots.back().get();
                slot->handle.SetHeaderFunctor(new DiscardHeaderFunctor, Ownership::Owned);
                slot->handle.SetSafetyLimits(TransferLimits{});
            }
            slot->file = files[next++];
            const uint64_t limit = slot->file->size ? *slot->file->size : unsizedLimit;
            slot->sink = std::make_unique<DownloadSink>(nullptr, limit, !slot->file->sha256.empty());
            slot->handle.SetMaxFileSize(limit);
            slot->handle.SetWriteFunctor(slot->sink.get(), Ownership::Borrowed);
            slot->handle.SetUrl(FileUrl(mirror, slot->file->name));
            if (!transfers.Start(slot->handle)) {
                tally.names[static_cast<int>(Verdict::Unreachable)].push_back(slot->file->localpath + slot->file->name);
                slot->file = nullptr;
            }
        }
        if (transfers.Running() == 0)
            break;
        for (const ConcurrentTransfers::Ended& ended : transfers.WaitForSome(wake)) {
            for (auto& slot : slots) {
                if (&slot->handle != ended.handle)
                    continue;
                const Verdict verdict = Judge(slot->handle, ended.code, *slot->file, *slot->sink);
                tally.names[static_cast<int>(verdict)].push_back(slot->file->localpath + slot->file->name);
                slot->handle.SetWriteFunctor(nullptr, Ownership::Borrowed);
                slot->file = nullptr;
                progress.Show(shown, ++finished, files.size());
            }
        }
    }
    return tally;
}

} // namespace

bool CheckMirrors(const FileList& manifest, int mirrorNumber, std::ostream& out, uint64_t unsizedLimit)
{
    std::vector<const FileEntry*> files;
    for (const FileEntry& entry : manifest.files)
        files.push_back(&entry);
    const char* const headings[] = {"missing", "wrong", "unreachable"};
    // The first column as wide as the longest URL, so that the counts stay in columns.
    size_t width = kMirrorColumnWidth;
    for (const std::string& mirror : manifest.mirrors)
        width = std::max(width, WithoutLogin(mirror).size() + 1);
    const int column = static_cast<int>(width);
    out << std::left << std::setw(column) << "Mirror" << std::right << std::setw(8) << "correct" << std::setw(9)
        << "missing" << std::setw(7) << "wrong" << std::setw(13) << "unreachable" << '\n';
    bool allGood = true;
    int number = 0;
    ProgressShown progress;
    for (const std::string& mirror : manifest.mirrors) {
        if (mirrorNumber != 0 && ++number != mirrorNumber)
            continue;
        const Tally tally = CheckOne(mirror, files, unsizedLimit, progress);
        progress.End();
        out << std::left << std::setw(column) << WithoutLogin(mirror) << std::right << std::setw(8)
            << tally.Count(Verdict::Correct) << std::setw(9) << tally.Count(Verdict::Missing) << std::setw(7)
            << tally.Count(Verdict::Wrong) << std::setw(13) << tally.Count(Verdict::Unreachable) << '\n';
        for (int verdict = 1; verdict < 4; ++verdict) {
            for (const std::string& name : tally.names[verdict])
                out << "  " << headings[verdict - 1] << ": " << name << '\n';
        }
        allGood = allGood && tally.Count(Verdict::Correct) == files.size();
    }
    return allGood;
}
