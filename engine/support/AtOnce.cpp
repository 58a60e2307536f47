/*
 * Index 0 runs on the caller, others on threads; indices left unstarted then run on the caller
 * too.
 */
#include "AtOnce.h"

#include <system_error>
#include <thread>
#include <vector>

void RunAtOnce(unsigned count, const std::function<void(unsigned)>& work)
{
    std::vector<std::thread> helpers;
    // A thread or allocation failure ends the loop; started is then the first index the caller
    // runs itself.
    unsigned started = 1;
    try {
        helpers.reserve(count > 0 ? count - 1 : 0);
        for (; started < count; ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (count > 0)
        work(0);
    for (unsigned index = started; index < count; ++index)
        work(index);
    for (std::thread& helper : helpers)
        helper.join();
}
