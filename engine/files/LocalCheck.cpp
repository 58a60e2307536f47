#include "LocalCheck.h"

#include <iterator>
#include <mutex>
#include <vector>

#include "AtOnce.h"
#include "DigestFile.h"
#include "LocalPath.h"

namespace {

// The local check's threads: opening and reading is most of a check, and most of that
// the system's, which several threads spread over the cores (and a disk with queues
// serves side by side). A short list is not worth a thread.
constexpr unsigned kCheckThreads = 4;
constexpr size_t kThreadsFrom = 64;
constexpr size_t kEntriesTakenAtOnce = 16;

} // namespace

bool ComputeFileCrc(const std::string& path, uint32_t& crc)
{
    return CrcOfFile(path, crc);
}

void DropCurrentEntries(std::list<FileEntry>& files, const std::string& installDir)
{
    // Which entries are current, by their place in the list; each thread takes the
    // next few entries in turn.
    std::vector<char> current(files.size(), 0);
    std::mutex taking;
    auto next = files.begin();
    size_t nextPlace = 0;
    const std::string programPath = RunningProgramPath(); // its code files stay, to be refused
    const auto check = [&](unsigned) {
        std::string path;
        for (;;) {
            std::list<FileEntry>::const_iterator entry;
            size_t place = 0, count = 0;
            {
                std::lock_guard<std::mutex> lock(taking);
                entry = next;
                place = nextPlace;
                for (; count < kEntriesTakenAtOnce && next != files.end(); ++count)
                    ++next;
                nextPlace += count;
            }
            if (count == 0)
                return;
            for (; count > 0; --count, ++entry, ++place) {
                uint32_t crc = 0;
                current[place] = ResolveLocalPath(installDir, programPath, entry->localpath, entry->name, path)
                                 && ComputeFileCrc(path, crc) && crc == entry->crc;
            }
        }
    };
    RunAtOnce(files.size() >= kThreadsFrom ? kCheckThreads : 1, check);
    size_t place = 0;
    for (auto it = files.begin(); it != files.end(); ++place)
        it = current[place] ? files.erase(it) : std::next(it);
}

void FileList::RemoveUpToDateFiles(const std::string& installDir)
{
    DropCurrentEntries(files, installDir);
}

void FileList::RemoveUpToDateFiles()
{
    RemoveUpToDateFiles(CurrentDirectory());
}
