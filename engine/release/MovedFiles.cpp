#include "MovedFiles.h"

#include <filesystem>

#include "DigestFile.h"
#include "EntryCheck.h"
#include "LocalPath.h"
#include "ReplacementFile.h"

namespace {

// Only a regular file is the one the updater installed; a link is never read in its place.
bool IsPlainFile(const std::string& path)
{
    std::error_code failure;
    return std::filesystem::symlink_status(std::filesystem::u8path(path), failure).type() ==
           std::filesystem::file_type::regular;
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
        if (!IsPlainFile(from))
            return false;
        FileDigest digest(entry.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::InPlace);
        bool changed = false;
        if (!ReadFileInOrder(from, [&](const unsigned char* data, size_t length) { digest.Update(data, length); },
                             nullptr, &changed) ||
            changed || !EntryMismatch(entry, digest).empty())
            return false;
        source = old.path;
        return true;
    });
    return source;
}

bool MovedFiles::CopyChecked(const FileEntry& entry, const std::string& from, const std::string& path,
                             const std::string& shownAs)
{
    if (!IsPlainFile(from))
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
    const bool read = ReadFileInOrder(from, [&](const unsigned char* data, size_t length) {
        digest.Update(data, length);
        written = written && file.Write(reinterpret_cast<const char*>(data), length);
    }, nullptr, &changed);
    if (!read || !written || changed || !EntryMismatch(entry, digest).empty())
        return false; // the destructor removes the temporary file
    return file.Commit(error);
}
