#include "MovedFiles.h"

#include "DigestFile.h"
#include "EntryCheck.h"
#include "LocalPath.h"
#include "NoFollowEntry.h"
#include "ReplacementFile.h"

namespace {

// Only a regular file reached with no link on its way is the one the updater
// installed; a link is never read in its place. False when it is not, or it changed
// while it was read.
bool ReadSource(const std::string& installDir, const std::string& from, const FileConsumer& consume)
{
    NoFollowEntry source(installDir, PathInside(installDir, from));
    bool changed = false;
    return source.What() == NoFollowEntry::Kind::File && source.Read(consume, changed) && !changed;
}

} // namespace

MovedFiles::MovedFiles(const std::vector<RecordedFile>& dropped, const std::string& installDir,
                       const std::string& programPath)
    : m_dropped(dropped), m_installDir(installDir), m_programPath(programPath)
{
    for (size_t i = 0; i < m_dropped.size(); ++i)
        m_bySizeAndCrc.emplace(std::make_pair(m_dropped[i].size, m_dropped[i].crc), i);
}

template <typename Each> bool MovedFiles::EachCandidate(const FileEntry& entry, Each each) const
{
    // Only an entry whose bytes can be told by its checks may come from another file.
    if (m_bySizeAndCrc.empty() || entry.crc == 0 || !entry.size || entry.unreadable)
        return false;
    const auto candidates = m_bySizeAndCrc.equal_range(std::make_pair(*entry.size, entry.crc));
    for (auto candidate = candidates.first; candidate != candidates.second; ++candidate) {
        const RecordedFile& old = m_dropped[candidate->second];
        if (!entry.sha256.empty() && !old.sha256.empty() && entry.sha256 != old.sha256)
            continue;
        std::string from;
        if (ResolveLocalPath(m_installDir, m_programPath, "", old.path, from) && each(old, from))
            return true;
    }
    return false;
}

bool MovedFiles::TakeIn(const FileEntry& entry, const std::string& path, const std::string& shownAs,
                        MessageCallback report, const FileOutcomeCallback& outcomes)
{
    if (path.empty())
        return false;
    return EachCandidate(entry, [&](const RecordedFile& old, const std::string& from) {
        if (!CopyChecked(entry, from, path, shownAs))
            return false;
        Report(report, shownAs + ": taken from " + old.path + ".");
        if (outcomes)
            outcomes(FileOutcome{shownAs, FileResult::Taken, old.path});
        return true;
    });
}

std::string MovedFiles::SourceOf(const FileEntry& entry) const
{
    std::string source;
    EachCandidate(entry, [&](const RecordedFile& old, const std::string& from) {
        FileDigest digest(entry.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::InPlace);
        if (!ReadSource(m_installDir, from, [&](const unsigned char* data, size_t length) { digest.Update(data, length); }) ||
            !EntryMismatch(entry, digest).empty())
            return false;
        source = old.path;
        return true;
    });
    return source;
}

bool MovedFiles::CopyChecked(const FileEntry& entry, const std::string& from, const std::string& path,
                             const std::string& shownAs)
{
    NoFollowEntry source(m_installDir, PathInside(m_installDir, from));
    if (source.What() != NoFollowEntry::Kind::File)
        return false;
    int folderError = 0;
    if (!CreateMissingFolders(m_installDir, path, folderError))
        return false;
    ReplacementFile file(path, shownAs);
    std::string error;
    if (!file.Open(false, error))
        return false;
    FileDigest digest(entry.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::InPlace);
    bool written = true, changed = false;
    const bool read = source.Read([&](const unsigned char* data, size_t length) {
        digest.Update(data, length);
        written = written && file.Write(reinterpret_cast<const char*>(data), length);
    }, changed) && !changed;
    // The old copy may have changed since it was recorded: only the entry's bytes go in.
    if (!read || !written || !EntryMismatch(entry, digest).empty())
        return false; // the destructor removes the temporary file
    return file.Commit(error);
}
