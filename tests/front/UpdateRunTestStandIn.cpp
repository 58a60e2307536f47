// The update run on the stand-in framework: a thread start made to fail, which the
// system's _beginthread cannot be made to do.
#include <gtest/gtest.h>

#include "DialogSession.h"
#include "Runtime.h"
#include "UpdateRunTest.h"

TEST_F(UpdateRunTest, FailedThreadStartLeavesDialogIdle)
{
    Serve("><mirrors/><files/>");
    DialogSession session;
    FailNextThreadStartForTesting();
    session.Click(IDC_UPDATE);
    EXPECT_TRUE(session.Lines().empty());
    EXPECT_TRUE(session.UpdateEnabled());
    EXPECT_FALSE(session.Dialog().Runs().Active());
}
