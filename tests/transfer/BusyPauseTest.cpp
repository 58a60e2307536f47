// How long a busy server is left alone and how often it is asked again, as values:
// the pauses a run would sleep through, and the count every busy retry goes by.
#include <chrono>

#include <gtest/gtest.h>

#include "BusyPause.h"

TEST(BusyPauseTest, DoublesFromOneSecondAndTakesRetryAfterUpToTheBound)
{
    struct Case {
        int refusalsInARow;
        long retryAfterSeconds;
        long pauseMs;
    } const cases[] = {
        {1, 0, 1000},
        {2, 0, 2000},
        {3, 0, 4000},
        {4, 0, 8000},
        {5, 0, 16000},
        {6, 0, 32000},
        {7, 0, 60000}, // 64 s, cut to the bound
        {40, 0, 60000},
        // The server's own wait, whatever the count, up to the bound.
        {1, 1, 1000},
        {5, 3, 3000},
        {1, 59, 59000},
        {1, 60, 60000},
        {1, 61, 60000},
        {2, 86400, 60000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BusyPause(c.refusalsInARow, c.retryAfterSeconds).count(), c.pauseMs)
            << c.refusalsInARow << " in a row, Retry-After " << c.retryAfterSeconds;
    }
}

// The file pass and the manifest fetch both go by this count.
TEST(BusyPauseTest, WaitsOutAsManyBusyAnswersAsThereAreRetries)
{
    static_assert(kBusyRetries == 5, "the table counts five retries");
    struct Case {
        int busyAnswers;
        bool mayWait;
    } const cases[] = {
        {0, true},
        {1, true},
        {4, true},
        {5, false},
        {6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayWaitOutBusy(c.busyAnswers), c.mayWait) << c.busyAnswers << " busy answers so far";
}
