#include "DeltaUpdate.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "BlockMatcher.h"
#include "BusyPause.h"
#include "DigestFile.h"
#include "EntryCheck.h"
#include "LocalPath.h"
#include "Sha256.h"
#include "UrlName.h"

namespace {

constexpr size_t kSha256HexDigits = 64;

// The ends of a range that a whole download from this mirror would meet as well: it
// cannot be reached or stopped sending, the disk refused, the run was cancelled, the
// server has no room for this client.
bool FailsAsAWholeDownload(TransferEnd end)
{
    return end == TransferEnd::Unreachable || end == TransferEnd::Stalled || end == TransferEnd::WriteFailed
           || end == TransferEnd::Aborted || end == TransferEnd::Busy;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code failure;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), failure);
}

} // namespace

bool DeltaUpdate::Possible(const FileEntry& entry, const std::string& path, const std::string& mirror,
                           const std::vector<DeltaSeed>* seeds, bool spread)
{
    const auto seedThere = [](const DeltaSeed& seed) { return IsRegularFile(seed.path); };
    // Only a result that can be checked whole may be put together from pieces.
    return entry.map && !entry.map->name.empty() && entry.map->size && entry.map->sha256.size() == kSha256HexDigits
           && entry.size && *entry.size > 0 && *entry.map->size <= BlockMapLimit(*entry.size) && EntryCheckable(entry)
           && IsHttpUrl(mirror)
           && (spread || IsRegularFile(path)
               || (seeds != nullptr && std::any_of(seeds->begin(), seeds->end(), seedThere)));
}

std::vector<std::string> DeltaUpdate::SpreadMirrors(const FileEntry& entry, const std::string& mirror,
                                                    const std::list<std::string>& mirrors, uint64_t minBytes)
{
    std::vector<std::string> others;
    if (!entry.map || !entry.size || *entry.size < minBytes || !IsHttpUrl(mirror))
        return others;
    for (const std::string& other : mirrors) {
        if (other != mirror && IsHttpUrl(other) && std::find(others.begin(), others.end(), other) == others.end())
            others.push_back(other);
    }
    return others;
}

void DeltaUpdate::SpreadOver(const std::vector<std::string>& mirrors)
{
    for (const std::string& url : mirrors) {
        Source source;
        source.url = url;
        m_sources.push_back(source);
    }
}

DeltaUpdate::DeltaUpdate(const FileEntry& entry, std::string path, std::string shownAs, bool resume,
                         const std::vector<DeltaSeed>* seeds)
    : m_entry(entry), m_path(std::move(path)), m_shownAs(std::move(shownAs)), m_resume(resume),
      m_mapSink(static_cast<size_t>(entry.map && entry.map->size ? *entry.map->size : 0)), m_seeds(seeds)
{
    // Its room at once: grown as it arrives, the buffer would pass twice the map's size.
    m_mapSink.Reserve(static_cast<size_t>(*entry.map->size));
}

DeltaUpdate::~DeltaUpdate() = default;

void DeltaUpdate::Begin(Download::Transfers& transfers, const std::string& mirror)
{
    m_mirror = mirror;
    Source own;
    own.url = mirror;
    m_sources.insert(m_sources.begin(), own);
    if (Spreading()) {
        for (Source& source : m_sources)
            source.most = kSpreadRangesPerMirror;
    }
    // Nothing may throw once a transfer is taken: it would start without its delta.
    const std::string url = FileUrl(mirror, m_entry.map->name);
    TransferHandle& handle = transfers.Add();
    m_mapHandle = &handle;
    handle.SetWriteFunctor(m_mapSink);
    try {
        handle.SetUrl(url);
    } catch (const std::runtime_error&) {
        // A URL libcurl will not take (longer than it allows): the map's transfer fails
        // at once, as one that finds no map, and the file comes whole.
        handle.SetUrl(std::string());
    }
}

DeltaUpdate::Step DeltaUpdate::End(Download::Transfers& more, TransferHandle& handle, const TransferOutcome& outcome,
                                   bool refusalPossible, MessageCallback report)
{
    handle.ClearWriteFunctor();
    if (&handle == m_mapHandle) {
        m_mapHandle = nullptr;
        const Step step = MapArrived(more, outcome, refusalPossible, report);
        return step == Step::Running && m_inFlight == 0 ? Settle(report) : step;
    }
    handle.SetRange(0, 0);
    for (Range& range : m_ranges) {
        if (range.handle == &handle) {
            --m_inFlight;
            --m_sources[range.source].inFlight;
            range.handle = nullptr;
            const Step step = RangeEnded(more, range, outcome, refusalPossible, report);
            if (step != Step::Running)
                return step;
            if (!m_failure && !m_rangesIgnored)
                StartRanges(more);
            return m_inFlight == 0 ? Settle(report) : Step::Running;
        }
    }
    return Step::Running;
}

DeltaUpdate::Step DeltaUpdate::MapArrived(Download::Transfers& more, const TransferOutcome& outcome,
                                          bool refusalPossible, MessageCallback report)
{
    m_fetched += outcome.bytes;
    switch (outcome.end) {
    case TransferEnd::Complete:
        break;
    case TransferEnd::Unreachable:
    case TransferEnd::Stalled:
    case TransferEnd::Aborted:
    case TransferEnd::Busy:
        return Fail(outcome, refusalPossible, report); // as the file itself would have fared
    default:
        return Step::Whole; // no map here, or none that fits: the file comes whole
    }
    try {
        return Plan(more, report);
    } catch (const std::bad_alloc&) {
        // This file's map does not fit in memory now; the run and its other files go on.
        if (m_file)
            m_file->Discard(); // blocks may be in place past a gap: no whole download's start
        m_file.reset();
        m_ranges.clear();
        Report(report, "The block map of " + m_entry.name + " is not used: there is not enough memory for it.");
        return Step::Whole;
    }
}

DeltaUpdate::Step DeltaUpdate::Plan(Download::Transfers& more, MessageCallback report)
{
    // Checked and read where it arrived, never copied.
    Sha256 sha256;
    sha256.Update(m_mapSink.Data(), m_mapSink.Size());
    std::string error;
    if (m_mapSink.Size() != *m_entry.map->size || sha256.Hex() != m_entry.map->sha256)
        error = "it does not match its entry";
    else if (!ParseBlockMap(m_mapSink.Data(), m_mapSink.Size(), *m_entry.size, m_map, error))
        error = "it is " + error;
    m_mapSink.Take(); // the parsed map is all that is needed from here on
    if (!error.empty()) {
        Report(report, "The block map of " + m_entry.name + " is not used: " + error + ".");
        return Step::Whole;
    }
    if (!OpenReplacement(report))
        return Fail({TransferEnd::WriteFailed, 0, 0, std::string()}, false, report);
    std::vector<bool> wanted(m_map.Blocks(), true);
    KeepLeftoverBlocks(wanted);
    if (!CopyOldBlocks(wanted, report))
        return Fail({TransferEnd::WriteFailed, 0, 0, std::string()}, false, report);
    uint64_t planned = *m_entry.map->size;
    // Spread, the ranges are cut in pieces of whole blocks that each mirror takes in turn.
    uint64_t piece = *m_entry.size;
    if (Spreading()) {
        const uint64_t pieces = kSpreadPiecesPerMirror * m_sources.size();
        piece = std::max<uint64_t>(1, (*m_entry.size / pieces + m_map.blockSize - 1) / m_map.blockSize) * m_map.blockSize;
    }
    for (const auto& [start, end] : MissingRanges(m_map, wanted, kMostRanges)) {
        for (uint64_t at = start; at < end; at += piece) {
            Range range;
            range.start = at;
            range.end = std::min(end, at + piece);
            planned += range.end - range.start;
            m_ranges.push_back(std::move(range));
        }
    }
    m_planned = planned;
    m_pieces = m_ranges.size();
    StartRanges(more);
    return Step::Running;
}

void DeltaUpdate::KeepLeftoverBlocks(std::vector<bool>& wanted)
{
    // A leftover may have gaps anywhere (a killed delta leaves one of full length, its
    // blocks in place and its ranges part-way): each of its blocks counts only where it
    // has the map's sums.
    if (m_file->LeftoverBytes() == 0)
        return;
    std::vector<unsigned char> block;
    block.reserve(m_map.blockSize);
    size_t index = 0;
    const bool read = m_file->ReadLeftover([&](const unsigned char* data, size_t length) {
        while (length > 0 && index < m_map.Blocks()) {
            const size_t take = std::min<size_t>(length, m_map.BlockLength(index) - block.size());
            block.insert(block.end(), data, data + take);
            data += take;
            length -= take;
            if (block.size() < m_map.BlockLength(index))
                break;
            if (m_map.Holds(index, block.data())) {
                wanted[index] = false;
                m_reused += block.size();
            }
            block.clear();
            ++index;
        }
    });
    if (!read) { // a leftover that cannot be read gives nothing
        wanted.assign(wanted.size(), true);
        m_reused = 0;
    }
}

bool DeltaUpdate::OpenReplacement(MessageCallback report)
{
    for (bool resume = m_resume;; resume = false) {
        m_file = std::make_unique<ReplacementFile>(m_path, m_shownAs);
        std::string error;
        if (!m_file->Open(resume, error)) {
            ReportProblem(report, error);
            return false;
        }
        if (m_file->LeftoverBytes() == 0 || KeepsLeftover(m_entry, m_file->LeftoverBytes(), false))
            break;
        m_file->Discard(); // longer than the file: not an earlier attempt at it
    }
    return true;
}

bool DeltaUpdate::CopyOldBlocks(std::vector<bool>& wanted, MessageCallback report)
{
    std::vector<DeltaSeed> sources{{m_path, std::string()}};
    if (m_seeds != nullptr)
        sources.insert(sources.end(), m_seeds->begin(), m_seeds->end());
    for (const DeltaSeed& source : sources) {
        if (std::none_of(wanted.begin(), wanted.end(), [](bool want) { return want; }))
            break; // every block is in place: no further file is read
        if (!source.shownAs.empty() && (!IsRegularFile(source.path) || SameFileKey(source.path) == SameFileKey(m_path)))
            continue;
        bool written = true;
        BlockMatcher matcher(m_map, std::move(wanted), [&](size_t block, const unsigned char* data) {
            written = m_file->WriteAt(m_map.BlockStart(block), reinterpret_cast<const char*>(data), m_map.blockSize);
            return written;
        });
        // A file that cannot be read gives no blocks: the rest is fetched.
        ReadFileInOrder(source.path, [&](const unsigned char* data, size_t length) { matcher.Feed(data, length); });
        if (!written) {
            ReportProblem(report, m_file->WriteError());
            return false;
        }
        wanted = matcher.Wanted();
        m_reused += matcher.FoundBytes();
        if (matcher.FoundBytes() > 0 && !source.shownAs.empty())
            m_reusedFrom.push_back(source.shownAs);
    }
    return true;
}

void DeltaUpdate::StartRanges(Download::Transfers& more)
{
    // Each mirror with room takes the next piece: one that finishes sooner takes more.
    for (size_t index = 0; index < m_sources.size(); ++index) {
        Source& source = m_sources[index];
        const int most = m_rangesShown || Spreading() ? source.most : 1;
        while (!source.dropped && source.inFlight < most) {
            const bool fresh = !m_again.empty() || m_nextRange < m_pieces;
            const size_t twin = fresh || !Spreading() ? kNoTwin : TwinFor(index);
            if (!fresh && twin == kNoTwin)
                break;
            TransferHandle* handle = index == 0 ? &more.Add() : more.AddOn(source.url);
            if (handle == nullptr)
                break; // no connection free there now: another end asks again
            size_t next = m_nextRange;
            if (!fresh) {
                Range copy;
                copy.start = m_ranges[twin].start;
                copy.end = m_ranges[twin].end;
                copy.twin = twin;
                next = m_ranges.size();
                m_ranges[twin].twin = next;
                m_ranges.push_back(std::move(copy));
            } else if (!m_again.empty()) {
                next = m_again.front();
                m_again.pop_front();
            } else {
                ++m_nextRange;
            }
            StartRange(next, index, *handle);
        }
    }
}

size_t DeltaUpdate::TwinFor(size_t source) const
{
    size_t best = kNoTwin;
    uint64_t mostLeft = 0;
    for (size_t index = 0; index < m_ranges.size(); ++index) {
        const Range& range = m_ranges[index];
        if (range.done || range.handle == nullptr || range.twin != kNoTwin || range.source == source)
            continue;
        const uint64_t left = range.end - (range.sink ? range.sink->At() : range.start);
        if (left > mostLeft) {
            mostLeft = left;
            best = index;
        }
    }
    return best;
}

void DeltaUpdate::StartRange(size_t index, size_t source, TransferHandle& handle)
{
    Range& range = m_ranges[index];
    range.sink = std::make_unique<RangeSink>(*m_file, handle, range.start, range.end, *m_entry.size,
                                             Spreading() ? &m_map : nullptr);
    if (!m_rangesShown && !Spreading())
        range.sink->TakeWholeBody();
    try {
        handle.SetUrl(FileUrl(m_sources[source].url, m_entry.name));
        handle.SetRange(range.start, range.end);
        handle.SetWriteFunctor(*range.sink);
    } catch (const std::runtime_error&) {
        // Not started: ends at once, heard as any failed transfer.
        handle.SetUrl(std::string());
    }
    range.handle = &handle;
    range.source = source;
    ++m_sources[source].inFlight;
    ++m_inFlight;
}

void DeltaUpdate::Again(Range& range)
{
    range.sink.reset();
    if (range.twin != kNoTwin) {
        Range& other = m_ranges[range.twin];
        other.twin = kNoTwin;
        range.twin = kNoTwin;
        if (other.handle != nullptr) {
            range.retired = true; // the other copy brings it
            return;
        }
    }
    m_again.push_back(static_cast<size_t>(&range - m_ranges.data()));
}

DeltaUpdate::Step DeltaUpdate::RangeEnded(Download::Transfers& more, Range& range, const TransferOutcome& outcome,
                                          bool refusalPossible, MessageCallback report)
{
    m_fetched += outcome.bytes;
    if (range.done || range.retired)
        return Step::Running; // its other copy landed first and stopped it, or brings it
    if (outcome.end == TransferEnd::Complete && range.sink->TookWholeBody() && range.sink->Whole()) {
        // The server sent the whole file for a range: it is all in place, and nothing was reused.
        for (Range& other : m_ranges)
            other.done = true;
        m_reused = 0;
        m_reusedFrom.clear();
        m_planned = *m_entry.map->size + *m_entry.size;
        m_nextRange = m_pieces;
        m_again.clear();
        return Step::Running;
    }
    if (outcome.end == TransferEnd::Complete && range.sink->Whole()) {
        m_rangesShown = true;
        range.done = true;
        if (range.twin != kNoTwin) {
            Range& other = m_ranges[range.twin];
            other.done = true;
            if (other.handle != nullptr)
                more.Stop(*other.handle);
        }
        return Step::Running;
    }
    Source& source = m_sources[range.source];
    if (IsRefusal(outcome, refusalPossible) && source.inFlight > 0) {
        // Too many at once for this server: this range goes again, with fewer beside it.
        source.most = LimitAfterRefusal(source.inFlight);
        Again(range);
        return Step::Running;
    }
    if (DropSource(range, outcome, report)) {
        Again(range);
        return Step::Running;
    }
    if (FailsAsAWholeDownload(outcome.end)) {
        if (!m_failure) {
            m_failure = outcome;
            m_failureRefusable = refusalPossible;
        }
        return Step::Running;
    }
    // Whatever else went wrong with this range (an error status, another part or the
    // whole file, a part that ended short) is the mirror's way with ranges: a whole
    // download from it may still work.
    m_rangesIgnored = true;
    return Step::Running;
}

bool DeltaUpdate::DropSource(const Range& range, const TransferOutcome& outcome, MessageCallback report)
{
    // A cancel or a full disk is the run's, not the mirror's.
    if (!Spreading() || outcome.end == TransferEnd::Aborted || outcome.end == TransferEnd::WriteFailed)
        return false;
    Source& source = m_sources[range.source];
    const auto serving = [](const Source& other) { return !other.dropped; };
    if (source.dropped)
        return std::any_of(m_sources.begin(), m_sources.end(), serving); // said already
    source.dropped = true;
    if (std::none_of(m_sources.begin(), m_sources.end(), serving)) {
        source.dropped = false; // the last one: its failure is the file's, as without a spread
        return false;
    }
    // The sink stopped a part it would not take: libcurl's text says only that a write failed.
    const std::string why = range.sink && range.sink->BlockFailed()     ? "its bytes fail the block map"
                            : outcome.end == TransferEnd::RangeRefused || outcome.text.empty()
                                ? "it does not send the ranges asked for"
                                : outcome.text;
    Report(report, "Mirror " + HostOf(source.url) + " is not used for the rest of " + m_entry.name + ": " + why + ".");
    return true;
}

DeltaUpdate::Step DeltaUpdate::Settle(MessageCallback report)
{
    if (m_rangesIgnored) {
        // The whole download starts afresh: continuing is a range too, which this
        // mirror would answer as it answered these.
        m_file->Discard();
        return Step::Whole;
    }
    if (m_failure)
        return Fail(*m_failure, m_failureRefusable, report);
    if (std::any_of(m_ranges.begin(), m_ranges.end(), [](const Range& range) { return !range.done && !range.retired; })) {
        // Spread, the mirrors left had no connection free for what remains: one has it all.
        m_file->Discard();
        return Step::Whole;
    }
    return Step::Ready;
}

DeltaUpdate::Step DeltaUpdate::Fail(const TransferOutcome& outcome, bool refusalPossible, MessageCallback report)
{
    if (m_file) {
        if (outcome.end == TransferEnd::WriteFailed && !m_file->WriteError().empty() && !outcome.text.empty())
            ReportProblem(report, m_file->WriteError());
        // As a cut download: the bytes in place up to the first gap may stay to be continued.
        if (m_file->Truncate(CompletePrefix())
            && KeepsLeftover(m_entry, m_file->Size(), outcome.end == TransferEnd::WriteFailed))
            m_file->Keep();
        else
            m_file->Discard();
    }
    if (outcome.end == TransferEnd::Aborted)
        m_failureNext = Download::Next::GiveUp;
    else if (IsRefusal(outcome, refusalPossible))
        m_failureNext = Download::Next::Refused;
    else {
        if (!outcome.text.empty())
            ReportProblem(report, outcome.text);
        m_failureNext = Download::Next::NextMirror;
    }
    return Step::Failed;
}

uint64_t DeltaUpdate::CompletePrefix() const
{
    uint64_t prefix = *m_entry.size;
    for (const Range& range : m_ranges) {
        if (range.done || range.retired)
            continue;
        const uint64_t reached = range.sink ? range.sink->At() : range.start;
        prefix = std::min(prefix, reached);
    }
    return prefix;
}

bool DeltaUpdate::Digest(FileDigest& digest)
{
    return m_file && m_file->ReadBack([&digest](const unsigned char* data, size_t length) { digest.Update(data, length); });
}

void DeltaUpdate::ReportProblem(MessageCallback report, const std::string& text)
{
    m_problem = text;
    Report(report, text);
}
