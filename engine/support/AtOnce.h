// Work that runs on a few threads at once, for reading many files, or a big one in
// pieces: the system's share of opening and reading, most of a check, is spread over
// the cores, and a disk with queues gets several requests at a time.
#pragma once

#include <functional>

// Runs work(0) .. work(count - 1) at once: work(0) on the calling thread, each other on
// a thread of its own. Returns when all have run. An index whose thread cannot start
// runs on the caller, after the others.
void RunAtOnce(unsigned count, const std::function<void(unsigned)>& work);
