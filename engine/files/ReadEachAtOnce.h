// Reading a long list of local files on a few threads at once: the local check and the
// publisher's tool take their lists this one way, so how many threads, from what
// length and how many files a turn is decided here alone.
#pragma once

#include <cstddef>
#include <functional>

// The threads a list of count files is read on: one for a short list, which is not
// worth a thread.
unsigned ReadingThreads(size_t count);

// Calls read(index, thread) once for each index below count, on threads threads at once
// (thread 0 is the calling one); each takes the next few indices in turn, so the list is
// read about front to back. Returns when every index is done. A thread that cannot start
// leaves its share to the others (RunAtOnce).
void ReadEachAtOnce(size_t count, unsigned threads, const std::function<void(size_t index, unsigned thread)>& read);
