// Caps the files the test process and the servers it starts may write (RLIMIT_FSIZE,
// inherited by children), before the first test. SIGXFSZ is ignored, so that a write
// past the cap fails with EFBIG, which the code under test reports, instead of killing
// the process. Linked into each suite's program.
#include <algorithm>
#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "FileSizeCap.h"

namespace {

class FileSizeCap : public testing::Environment {
public:
    void SetUp() override
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kTestFileSizeCap);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
};

testing::Environment* const g_fileSizeCap = testing::AddGlobalTestEnvironment(new FileSizeCap);

} // namespace
