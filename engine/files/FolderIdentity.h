// What tells one installation folder from any other, and from a copy of it: its
// absolute path and the system's number for the folder itself (device and inode; on
// Windows the volume's serial and the folder's file index). A copied or unpacked
// folder, or one put back in place of the first, has another. The release record is
// bound to it. Called on the update worker thread.
#pragma once

#include <string>

// False, with the system's reason in error, when the folder cannot be looked at.
bool FolderIdentity(const std::string& folder, std::string& identity, std::string& error);
