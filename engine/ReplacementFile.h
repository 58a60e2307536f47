// A download's destination: the bytes go to a temporary file beside the target, which
// replaces the target only once the transfer completed and the file closed cleanly.
// Until then the previous copy stays byte for byte as it was.
#pragma once

#include <fstream>
#include <string>

class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    ~ReplacementFile(); // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False where writing the target itself would fail: its directory is missing,
    // it is a directory, or it may not be written.
    bool Open();
    std::ostream& Stream() { return m_stream; }

    // Closes, keeps the previous copy's permission bits and renames over the target.
    // On failure returns false with the reason in error, and the target is untouched.
    bool Commit(std::string& error);

    // The temporary name, the same on every attempt so that a killed run's leftover is reused.
    static std::string TemporaryPathFor(const std::string& target);

private:
    std::string m_target;
    std::string m_temporary;
    std::ofstream m_stream;
    bool m_pending = false;
};
