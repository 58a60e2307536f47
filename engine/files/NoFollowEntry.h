// A file or folder inside the installation folder, reached one folder at a time from
// the installation's own handle and never through a link (a symbolic link, or on
// Windows any reparse point): what the updater removes, and the old copy it takes a
// moved file from, are read and removed through the same open object, so no name can
// be swapped for a link between the look and the act. Used on one thread at a time
// (DroppedFiles and MovedFiles on the update worker thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DigestFile.h"
#include "FileIdentity.h"

class NoFollowEntry {
public:
    enum class Kind {
        Missing,       // nothing there, or a folder on its way is missing or a file
        File,          // a regular file, open for reading
        Folder,        // a real folder
        Link,          // the entry itself is a link
        ThroughLink,   // a folder on its way is a link: nothing below it is touched
        Other,         // a device, a pipe, or what cannot be opened
    };

    // relative: inside installDir, "/" between folders, as the path rule resolves it.
    NoFollowEntry(const std::string& installDir, const std::string& relative);
    ~NoFollowEntry();
    NoFollowEntry(const NoFollowEntry&) = delete;
    NoFollowEntry& operator=(const NoFollowEntry&) = delete;

    Kind What() const { return m_kind; }
    // File: its identity and size when it was opened.
    FileIdentity Identity() const { return m_identity; }
    uint64_t Size() const { return m_size; }
    // File: hands its bytes from the start to consume; changed tells whether it changed
    // meanwhile (as ReadFileInOrder). False when it cannot be read.
    bool Read(const FileConsumer& consume, bool& changed);
    // Removes the open file, only while its name still holds that very file, or the
    // folder, only when empty. False with the system's reason in error.
    bool Remove(std::string& error);

    struct Handles; // the system's open handles along the way

private:
    Kind m_kind = Kind::Missing;
    FileIdentity m_identity;
    uint64_t m_size = 0;
    std::unique_ptr<Handles> m_handles;
};
