#include "browser-host/CompileDeadline.h"

#include "support/ChildTestProcess.h"
#include "support/Polling.h"
#include "support/ScopedEnvironment.h"

#include <csignal>

#include <gtest/gtest.h>

namespace {

bool alarmIsPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGALRM) == 1;
}

// Run as a child: a deadline whose time passed while its signal was blocked
// leaves the signal pending; once the deadline is gone, that signal must not
// end the process.
TEST(CompileDeadlineTest, DISABLED_APendingSignalIsDroppedWithTheDeadline)
{
    const qmtest::ScopedEnvironment limit("QUILLMERE_COMPILE_TIME_LIMIT", "0.001");
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &alarm, nullptr), 0);
    {
        const qm::CompileDeadline deadline("ERROR late");
        ASSERT_TRUE(qmtest::pollUntil(alarmIsPending));
    }
    ASSERT_EQ(::sigprocmask(SIG_UNBLOCK, &alarm, nullptr), 0);
    EXPECT_FALSE(alarmIsPending());
}

TEST(CompileDeadlineTest, APendingSignalIsDroppedWithTheDeadline)
{
    qmtest::ChildTestProcess child(
        "CompileDeadlineTest.DISABLED_APendingSignalIsDroppedWithTheDeadline");
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.succeeded());
}

} // namespace
