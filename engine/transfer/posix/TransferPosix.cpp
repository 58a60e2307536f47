#include "TransferPlatform.h"

#include <openssl/crypto.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

#ifdef __GLIBC__
// Blocks up to this size come from the heap, and this much of it stays free for the
// next ones.
constexpr int kHeapBlockLimit = 1 << 20;
constexpr int kHeapKeptFree = 16 << 20;

// libcurl allocates each transfer's receive buffer (kReceiveBufferBytes) when it starts
// and frees it when it ends. glibc maps a block that large on its own, so every file
// faulted fresh pages in and unmapped them again; from the heap, the next transfer
// reuses them.
void KeepReceiveBuffersOnHeap()
{
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, kHeapKeptFree);
}
#else
void KeepReceiveBuffersOnHeap()
{
}
#endif

} // namespace

void PrepareSystemForTransfers()
{
    KeepReceiveBuffersOnHeap();
    // No clean-up of OpenSSL at exit: the worker thread may still be ending (and
    // releasing OpenSSL's per-thread state) while the process exits, and the clean-up
    // would free locks under it. The system takes the memory back anyway.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
