// Signed releases move forward only. The publisher's tool numbers each signed
// release (its "sequence", one more than the manifest it replaces) and may give it an
// end of validity ("expires", UTC). The updater keeps the highest sequence it
// accepted in a small file of ours in the installation folder, and refuses a signed
// manifest that is older (a replay of a validly signed old release) or past its
// expiry (a mirror frozen on one release). Used by the Updater on the update worker
// thread, and by the publisher's tool for the texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "FileList.h"

// Empty when manifest may be installed at now over the release of sequence installed
// (0: none, or no folder to judge against), and then accepted holds its sequence;
// otherwise the line that says why it is refused.
std::string JudgeSignedRelease(const FileList& manifest, uint64_t installed, std::time_t now, uint64_t& accepted);

// The highest sequence accepted in installDir: 0 when no state file is there (none
// was). False, with the line that tells a player how to recover in problem, when one
// is there and holds no sequence this program wrote (anything but a decimal number
// below 2^64), is no file, or cannot be read: judged as 0 it would let an older
// release in again.
bool AcceptedSequence(const std::string& installDir, uint64_t& sequence, std::string& problem);
// Replaces the state file through a temporary name; false with the reason in error.
bool KeepAcceptedSequence(const std::string& installDir, uint64_t sequence, std::string& error);

// "2027-01-15T12:00:00Z" and back; false for any other text.
bool ParseUtcTime(const std::string& text, std::time_t& time);
std::string UtcTimeText(std::time_t time);
