// A download's destination: the bytes go to a temporary file beside the target, which
// replaces the target only once the transfer completed, passed its checks and the file
// closed cleanly. Until then the previous copy stays byte for byte as it was. The
// temporary file is never opened through a link; a leftover of an earlier attempt can
// be continued. Used by one thread at a time: the update worker's, and while a large
// download runs, the helper that writes it (DownloadSink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ReplacementFile {
public:
    // shownAs names the target in messages (its path inside the installation).
    ReplacementFile(std::string target, std::string shownAs);
    ~ReplacementFile(); // removes the temporary file unless committed or kept
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Opens the temporary file. With resume, a leftover that this program may reuse (a
    // regular file of ours with no other name) is continued at its end; otherwise the
    // file starts empty, and whatever else sat at its name is removed first. False with
    // the reason in error where the target could not be written: its folder is missing
    // or read-only, it is a folder, or it may not be written.
    bool Open(bool resume, std::string& error);
    uint64_t LeftoverBytes() const { return m_leftover; }
    // Hands the leftover's bytes to consume, in order; false when they cannot be read.
    bool ReadLeftover(const std::function<void(const unsigned char*, size_t)>& consume);
    // The same for everything the file holds now, [0, Size()).
    bool ReadBack(const std::function<void(const unsigned char*, size_t)>& consume);
    // Cuts the file to its first length bytes (what a later attempt may continue).
    bool Truncate(uint64_t length);
    // Appends all of data; false when the disk refuses, with WriteError saying why.
    // Appended bytes are gathered and written in large pieces, so a refusal may show
    // only at a later Write, or at ReadBack, Truncate, WriteAt or Commit. Once one
    // failed, every later Write fails: what follows would land in the lost bytes' place.
    bool Write(const char* data, size_t length);
    // Writes all of data from offset on, which may lie before the end (a block copied
    // into its place) or past it (the gap reads as zeros until written).
    bool WriteAt(uint64_t offset, const char* data, size_t length);
    // The end of the furthest byte written or appended (or of the leftover).
    uint64_t Size() const { return m_size + m_appended.size(); }
    // The system's reason for the last refused write, naming the file; empty when none.
    const std::string& WriteError() const { return m_writeError; }

    // Leaves the temporary file for a later attempt to continue: what of it reached the
    // disk, which that attempt reads back and checks.
    void Keep();
    // Removes the temporary file now.
    void Discard();
    // Commit flushes the file to the disk before the rename and the folder after it, so
    // that a power cut leaves the previous copy or the new one, never a name on lost
    // bytes: for the updater's own files, which no check would catch. A downloaded file
    // is not flushed: one torn by a power cut fails the next run's check and is fetched
    // again, and a flush a file costs a release of many small ones much of its time
    // (bench/README.md).
    void FlushOnCommit() { m_flush = true; }
    // Closes, keeps the previous copy's permission bits and renames over the target.
    // On failure returns false with the reason in error, and the target is untouched.
    // targetRuns: the target is a running program. Windows cannot replace that one in
    // place, so it is first moved aside (AsidePathFor), and moved back should the
    // replacement fail; elsewhere the rename replaces it as any file.
    bool Commit(std::string& error, bool targetRuns = false);

    // The temporary name, the same on every attempt so that a leftover is found again,
    // and within the system's length for a name whatever the target's length.
    static std::string TemporaryPathFor(const std::string& target);
    // Where a running program goes when it is replaced, until its next start removes it.
    static std::string AsidePathFor(const std::string& target);
    // Removes what an earlier Commit moved aside from target, if anything.
    static void RemoveAside(const std::string& target);
    // True for a name (no folder) of the form TemporaryPathFor or AsidePathFor gives.
    static bool IsTemporaryName(const std::string& name);

private:
    static std::string OurNameBeside(const std::string& target, const char* ourSuffix);
    bool OpenLeftover();
    bool ReadRange(uint64_t length, const std::function<void(const unsigned char*, size_t)>& consume);
    bool CheckTarget(std::string& error);
    // The system's write of data at offset, with nothing gathered before it.
    bool WriteOut(uint64_t offset, const char* data, size_t length);
    // Writes what Write gathered; true when nothing was waiting.
    bool WriteAppended();
    std::string Reason(const char* what, int error) const;

    std::string m_target;
    std::string m_shownAs;
    std::string m_temporary;
#ifdef _WIN32
    void* m_handle = nullptr; // the temporary file's HANDLE while open
#else
    int m_fd = -1;
#endif
    std::optional<unsigned> m_previousMode; // of a plain file at the target when opened
    uint64_t m_leftover = 0;
    uint64_t m_size = 0; // on the disk; the appended bytes follow
    std::vector<char> m_appended;
    bool m_appendFailed = false;
    std::string m_writeError;
    bool m_pending = false; // the temporary file is ours to remove
    bool m_flush = false;
};
