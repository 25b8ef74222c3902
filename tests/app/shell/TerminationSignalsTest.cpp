/*
 * Checks that raising SIGTERM, SIGINT or SIGHUP makes a TerminationSignals object emit
 * terminationRequested once; each signal gets a fresh object and its own signal spy.
 */
#include "app/shell/TerminationSignals.h"

#include "support/qt/QtTestSupport.h"

#include <QSignalSpy>
#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(TerminationSignalsTest, EachSignalThatEndsTheProcessAsksTheProgramToQuit)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const qm::TerminationSignals termination;
        QSignalSpy requested(&termination, &qm::TerminationSignals::terminationRequested);

        ASSERT_EQ(::raise(signal), 0);

        EXPECT_TRUE(qmtest::waitUntil([&requested] { return requested.size() == 1; })) << signal;
    }
}

} // namespace
