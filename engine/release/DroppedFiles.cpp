#include "DroppedFiles.h"

#include <filesystem>
#include <unordered_set>

#include "DigestFile.h"
#include "LocalPath.h"

namespace {

// Each folder above resolved, up to installDir (not itself), innermost first.
std::vector<std::string> FoldersAbove(const std::string& installDir, const std::string& resolved)
{
    std::vector<std::string> folders;
    for (size_t slash = resolved.find_last_of('/'); slash != std::string::npos && slash > installDir.size();
         slash = resolved.find_last_of('/', slash - 1))
        folders.push_back(resolved.substr(0, slash));
    return folders;
}

std::string KeptLine(const std::string& path, const std::string& why)
{
    return "Kept " + path + ", which the release no longer has: " + why + ".";
}

} // namespace

DroppedFiles::DroppedFiles(const std::string& installDir, const std::string& programPath,
                           const std::list<FileEntry>& release, RecordKey& key, MessageCallback report)
    : m_installDir(installDir), m_programPath(programPath), m_key(key),
      m_release(RecordableFiles(release, installDir, programPath))
{
    std::unordered_set<std::string> listed;
    for (const FileEntry& entry : release) {
        std::string resolved;
        if (!ResolveLocalPath(installDir, programPath, entry.localpath, entry.name, resolved))
            continue;
        listed.insert(SameFileKey(resolved));
        for (const std::string& folder : FoldersAbove(installDir, resolved)) {
            if (!m_neededFolders.insert(SameFileKey(folder)).second)
                break; // its parents are in already
        }
    }
    std::vector<RecordedFile> recorded;
    bool found = false;
    std::string problem;
    if (!ReadReleaseRecord(installDir, m_key, recorded, found, problem)) {
        Report(report, std::string("The release record ") + kRecordFileName + " in this folder cannot be used (" +
                           problem + "); no file that a release dropped is removed.");
        return;
    }
    for (RecordedFile& file : recorded) {
        std::string resolved;
        // A path the rule refuses is never touched, whoever wrote it down.
        if (ResolveLocalPath(installDir, programPath, "", file.path, resolved) &&
            listed.count(SameFileKey(resolved)) == 0)
            m_dropped.push_back(std::move(file));
    }
}

std::vector<DeltaSeed> DroppedFiles::Seeds() const
{
    std::vector<DeltaSeed> seeds;
    for (const RecordedFile& file : m_dropped) {
        std::string resolved;
        if (ResolveLocalPath(m_installDir, m_programPath, "", file.path, resolved))
            seeds.push_back({resolved, file.path});
    }
    return seeds;
}

int DroppedFiles::Finish(const std::string& keepReason, MessageCallback report)
{
    int removed = 0;
    std::set<std::string> emptied;
    for (const RecordedFile& file : m_dropped) {
        if (!keepReason.empty()) {
            std::error_code failure;
            if (std::filesystem::symlink_status(std::filesystem::u8path(m_installDir + "/" + file.path), failure)
                    .type() != std::filesystem::file_type::not_found)
                Report(report, KeptLine(file.path, keepReason));
            continue;
        }
        if (RemoveIfInstalled(file, emptied, report))
            ++removed;
    }
    RemoveEmptyFolders(emptied);
    FillSizes(m_release, m_installDir, m_learnedSizes);
    std::string error;
    if (!KeepReleaseRecord(m_installDir, m_key, m_release, error))
        Report(report, error);
    return removed;
}

std::optional<std::string> DroppedFiles::WhyKept(const RecordedFile& file, std::string& resolved) const
{
    if (!ResolveLocalPath(m_installDir, m_programPath, "", file.path, resolved))
        return std::nullopt;
    const std::filesystem::path path = std::filesystem::u8path(resolved);
    std::error_code failure;
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, failure).type();
    if (type == std::filesystem::file_type::not_found)
        return std::nullopt; // gone already: a player's choice, or an earlier run's removal
    if (type == std::filesystem::file_type::symlink)
        return std::string("it is a link now, not the file the updater installed");
    if (type != std::filesystem::file_type::regular)
        return std::string("it is no file now");
    FileDigest digest(file.sha256.empty() ? FileDigest::Sha256Mode::None : FileDigest::Sha256Mode::InPlace);
    uint64_t size = 0;
    bool changed = false;
    if (std::filesystem::file_size(path, failure) != file.size || failure ||
        !DigestFile(resolved, digest, &size, &changed) || changed || digest.Bytes() != file.size ||
        digest.Crc() != file.crc || (!file.sha256.empty() && digest.Sha256Hex() != file.sha256))
        return std::string("it changed since the updater installed it");
    return std::string();
}

void DroppedFiles::Foresee(const std::string& keepReason,
                           const std::function<void(const std::string& path, const std::string& keptBecause)>& each) const
{
    for (const RecordedFile& file : m_dropped) {
        std::string resolved;
        const std::optional<std::string> kept = WhyKept(file, resolved);
        if (kept)
            each(file.path, keepReason.empty() ? *kept : keepReason);
    }
}

bool DroppedFiles::RemoveIfInstalled(const RecordedFile& file, std::set<std::string>& emptied, MessageCallback report)
{
    std::string resolved;
    const std::optional<std::string> kept = WhyKept(file, resolved);
    if (!kept)
        return false;
    if (!kept->empty()) {
        Report(report, KeptLine(file.path, *kept));
        return false;
    }
    const std::filesystem::path path = std::filesystem::u8path(resolved);
    std::error_code failure;
    if (!std::filesystem::remove(path, failure) || failure) {
        Report(report, "Cannot remove " + file.path + ": " + failure.message() + ".");
        return false;
    }
    Report(report, "Removed " + file.path + ": the release no longer has it.");
    const size_t slash = resolved.find_last_of('/');
    if (slash != std::string::npos && slash > m_installDir.size())
        emptied.insert(resolved.substr(0, slash));
    return true;
}

void DroppedFiles::RemoveEmptyFolders(const std::set<std::string>& emptied)
{
    // Deepest first, so that a parent is looked at once its children went.
    for (auto folder = emptied.rbegin(); folder != emptied.rend(); ++folder) {
        for (const std::string& above : FoldersAbove(m_installDir, *folder + "/x")) {
            const std::filesystem::path path = std::filesystem::u8path(above);
            std::error_code failure;
            // A link to a folder is the player's: it is never followed or removed.
            if (m_neededFolders.count(SameFileKey(above)) != 0 ||
                std::filesystem::symlink_status(path, failure).type() != std::filesystem::file_type::directory ||
                !std::filesystem::is_empty(path, failure) || failure)
                break;
            std::filesystem::remove(path, failure);
            if (failure)
                break;
        }
    }
}
