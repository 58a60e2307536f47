// A power cut as ext4 may leave one (tests only, loaded with LD_PRELOAD): a file's bytes
// reach the disk only when it is flushed, and a rename that puts a file under its name
// before that takes the name over an empty file. Each file written since its last fsync
// is noted by device and inode; when such a file is renamed or linked, it is cut to the
// length it had at its last flush (0 if none), and the cut is logged to the file that
// QUORV_LOST_WRITES_LOG names, a line "lost PATH". Called on any thread of the program.
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kMostFiles = 4096;

struct Written {
    dev_t device;
    ino_t inode;
    off_t synced; /* the length at the last fsync */
    int dirty;
};

Written g_files[kMostFiles];
int g_count;
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// With g_lock held.
Written* Find(dev_t device, ino_t inode, int add)
{
    for (int i = 0; i < g_count; ++i) {
        if (g_files[i].device == device && g_files[i].inode == inode)
            return &g_files[i];
    }
    if (!add || g_count == kMostFiles)
        return NULL;
    Written* file = &g_files[g_count++];
    file->device = device;
    file->inode = inode;
    file->synced = 0;
    file->dirty = 0;
    return file;
}

void Wrote(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    pthread_mutex_lock(&g_lock);
    if (Written* file = Find(info.st_dev, info.st_ino, 1))
        file->dirty = 1;
    pthread_mutex_unlock(&g_lock);
}

void Synced(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return;
    const off_t length = info.st_size;
    pthread_mutex_lock(&g_lock);
    if (Written* file = Find(info.st_dev, info.st_ino, 0)) {
        file->dirty = 0;
        file->synced = length;
    }
    pthread_mutex_unlock(&g_lock);
}

void LoseUnsynced(int folder, const char* path)
{
    struct stat info;
    if (fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return;
    pthread_mutex_lock(&g_lock);
    Written* file = Find(info.st_dev, info.st_ino, 0);
    const bool lost = file != NULL && file->dirty;
    const off_t synced = lost ? file->synced : 0;
    pthread_mutex_unlock(&g_lock);
    if (!lost)
        return;
    const int fd = openat(folder, path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const bool cut = ftruncate(fd, synced) == 0;
    close(fd);
    const char* log = getenv("QUORV_LOST_WRITES_LOG");
    FILE* out = cut && log != NULL ? fopen(log, "a") : NULL;
    if (out != NULL) {
        fprintf(out, "lost %s\n", path);
        fclose(out);
    }
}

template <typename Call> Call* Next(Call*, const char* name)
{
    return reinterpret_cast<Call*>(dlsym(RTLD_NEXT, name));
}

} // namespace

#define NEXT(name) (Next(&name, #name))

extern "C" {

ssize_t write(int fd, const void* data, size_t length)
{
    ssize_t wrote = NEXT(write)(fd, data, length);
    if (wrote > 0)
        Wrote(fd);
    return wrote;
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset)
{
    ssize_t wrote = NEXT(pwrite)(fd, data, length, offset);
    if (wrote > 0)
        Wrote(fd);
    return wrote;
}

ssize_t pwrite64(int fd, const void* data, size_t length, off64_t offset)
{
    ssize_t wrote = NEXT(pwrite64)(fd, data, length, offset);
    if (wrote > 0)
        Wrote(fd);
    return wrote;
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    ssize_t wrote = NEXT(writev)(fd, pieces, count);
    if (wrote > 0)
        Wrote(fd);
    return wrote;
}

int fsync(int fd)
{
    int result = NEXT(fsync)(fd);
    if (result == 0)
        Synced(fd);
    return result;
}

int fdatasync(int fd)
{
    int result = NEXT(fdatasync)(fd);
    if (result == 0)
        Synced(fd);
    return result;
}

int rename(const char* from, const char* to)
{
    LoseUnsynced(AT_FDCWD, from);
    return NEXT(rename)(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    LoseUnsynced(fromFolder, from);
    return NEXT(renameat)(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    LoseUnsynced(fromFolder, from);
    return NEXT(renameat2)(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to)
{
    LoseUnsynced(AT_FDCWD, from);
    return NEXT(link)(from, to);
}

} // extern "C"
