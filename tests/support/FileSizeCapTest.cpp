// The suite's own bound on what it writes: a write past the cap fails with EFBIG, and
// the process lives on to report it.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileSizeCap.h"
#include "TempDir.h"

TEST(FileSizeCapTest, WritePastTheCapFailsWithoutKillingTheTest)
{
    TempDir dir;
    const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file: the bytes before the offset take no room.
    const char byte = 'x';
    EXPECT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(kTestFileSizeCap - 1)), 1);
    errno = 0;
    EXPECT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(kTestFileSizeCap)), -1);
    EXPECT_EQ(errno, EFBIG);
    close(fd);
}
