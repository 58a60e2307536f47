// The secret that proves a release record is the one this updater wrote: 32 random
// bytes in a file of the user's settings folder (the front end names it), made on
// first need from the system's random source and readable by the user alone. A record
// carries a keyed digest made with it (ReleaseRecord), so a record that came with a
// copied folder, an archive or anyone's hand proves nothing. The key is never shown.
// Made by the Updater, used on the update worker thread.
#pragma once

#include <array>
#include <string>

class RecordKey {
public:
    static constexpr size_t kBytes = 32;

    // file: where the key is kept; empty when the front end names none, and then no
    // record can be proven or written.
    explicit RecordKey(std::string file = std::string());
    ~RecordKey(); // wipes the bytes
    RecordKey(const RecordKey&) = delete;
    RecordKey& operator=(const RecordKey&) = delete;

    // Reads the key, making nothing; false with why as the end of a sentence when there
    // is none or it cannot be used.
    bool Load(std::string& problem);
    // Load, or else make a new key and keep it; false with the reason in error.
    bool LoadOrMake(std::string& error);
    bool Named() const { return !m_file.empty(); }
    const std::array<unsigned char, kBytes>& Bytes() const { return m_bytes; }

private:
    std::string m_file;
    std::array<unsigned char, kBytes> m_bytes{};
    bool m_loaded = false;
};
