// A small file the updater keeps for itself (the release record, the release state,
// the record's key, the remembered game folder): read only when it is a regular file,
// opened without following a link and without waiting, since a FIFO put in its place
// would hold the run, and the folder's lock with it, for ever. Written whole under a
// temporary name and flushed to the disk (PublishPrivateFile). One object per reader,
// on the thread that reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OwnFile {
public:
    enum class Kind { Missing, Regular, Link, Folder, Other, Unreadable };

    OwnFile() = default;
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // Opens path and judges its kind before anything is read; only a Regular one is
    // left open. Unreadable keeps the system's reason (Problem).
    Kind Open(const std::string& path);
    // The end of a sentence for a kind that cannot be read: "it is a link".
    std::string Problem() const;

    enum class Line { Read, Unended, TooLong, End, Failed };
    // The next line without its "\n" (Unended: the last one, without it). A line of more
    // than longest bytes is TooLong and ends the reading.
    Line NextLine(std::string& line, size_t longest);
    // Everything from here to the end, up to limit bytes; false when there is more, or
    // the read fails (Problem says so).
    bool ReadRest(std::string& text, size_t limit);
    // Back to the first byte, for a second pass over the same file.
    bool Rewind();

private:
    // The system's read into m_buffer; bytes read, 0 at the end, -1 on failure.
    long long Fill();
    void Close();

#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    Kind m_kind = Kind::Missing;
    std::string m_error; // the system's words for Unreadable or a failed read
    std::vector<char> m_buffer;
    size_t m_at = 0, m_end = 0;
};

// Makes path hold bytes, readable by this user alone (mode 0600 where the system has
// modes): written under a temporary name beside it, flushed to the disk and then put in
// place, never through a link. With replace false an existing file is left as it is
// (another run made it first): true, and the caller reads that one.
bool PublishPrivateFile(const std::string& path, const std::string& bytes, bool replace, std::string& error);
