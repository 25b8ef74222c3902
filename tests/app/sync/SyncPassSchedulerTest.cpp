// The queue of sync passes on its own, with work that the test controls:
// admission, order, the pass's end, the time-out, the stop and the steps kept
// apart from them.

#include "app/sync/SyncPassScheduler.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using qm::CloudError;
using qm::SyncPassPtr;
using qm::SyncPassScheduler;

// Waits (real time, a minute at most) for the condition.
bool eventually(const std::function<bool()>& condition)
{
    return platform::mainQueue().pumpUntil(condition, 60);
}

// The scheduler runs with three hooks that record each pass worked, each generation settled and
// each end. While m_endAtOnce holds, the work hook ends its pass at once inside a step, so a pass
// completes as soon as the clock passes its delay.
class SyncPassSchedulerTest : public testing::Test {
protected:
    struct Ended {
        std::uint64_t generation;
        CloudError outcome;
        SyncPassScheduler::PassEnd end;
        // The pass was settled before it was counted.
        bool settled;
    };

    SyncPassSchedulerTest() { m_guard.bind(m_owner); }

    // Late timers and turns find the owner gone.
    ~SyncPassSchedulerTest() override
    {
        // The weak copy sees when the last other holder of the owner, such as a callback still
        // running, lets go of it.
        const std::weak_ptr<int> owner = m_owner;
        m_owner.reset();
        EXPECT_TRUE(eventually([&] { return owner.expired(); }));
    }

    SyncPassScheduler::Hooks hooks()
    {
        // The hooks are, in order: work, settle and end.
        return {
            [this](const SyncPassPtr& pass) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_worked.push_back(pass);
                }
                if (m_endAtOnce) {
                    // The pass is ended from inside a step, the way real work ends it, so the end
                    // goes through the same step gate as other work.
                    m_scheduler.duringPass(*pass, [&] { m_scheduler.endPass(pass); });
                }
            },
            [this](const qm::SyncPassContext& pass) {
                const std::lock_guard lock(m_mutex);
                m_settled.push_back(pass.generation);
            },
            [this](const qm::SyncPassContext& pass, SyncPassScheduler::PassEnd end) {
                {
                    const std::lock_guard lock(m_mutex);
                    // Only the most recent settle counts: the end is marked settled only when the
                    // settle hook ran for this very generation, which was the last one recorded.
                    const bool settled = !m_settled.empty() && m_settled.back() == pass.generation;
                    m_ended.push_back({pass.generation, pass.outcome, end, settled});
                }
                // When a test has armed m_endedRelease, the end hook flags that it is held and
                // blocks until release, which keeps a pass's hooks running while a stop is
                // attempted.
                if (m_endedRelease.valid()) {
                    m_endedHeld = true;
                    m_endedRelease.wait();
                }
            },
        };
    }

    // The lists are copied under the mutex the hooks write under, so a test reads a snapshot even
    // while a hook runs.
    std::vector<SyncPassPtr> worked()
    {
        const std::lock_guard lock(m_mutex);
        return m_worked;
    }

    std::vector<Ended> ended()
    {
        const std::lock_guard lock(m_mutex);
        return m_ended;
    }

    // Moves the clock through the waiting pass's delay; false when none
    // waits.
    bool passDelay()
    {
        if (!eventually([&] { return m_scheduler.passDelayed(); })) {
            return false;
        }
        // The delay is read from the waiting pass itself. If the pass has ended since the check,
        // the lock yields null and the clock moves by zero.
        const auto pass = m_scheduler.runningPass().lock();
        m_clock.advance(pass ? pass->delay : 0);
        return true;
    }

    // Started on another thread: true once the scheduler refuses requests
    // (each one let in before leaves the count as it was, and the stop drops
    // it).
    bool stopUnderWay()
    {
        return eventually([&] {
            // A refused admit is the only sign taken that the stop has begun. A probe that was let
            // in is taken out again at once.
            if (!m_scheduler.admit({})) {
                return true;
            }
            static_cast<void>(m_scheduler.leaveQueue());
            return false;
        });
    }

    // The value of the int is never read; only its lifetime and use count matter, as the
    // scheduler's callbacks go through the guard bound to it.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    qm::OwnerGuard m_guard;
    platform::ManualDispatchClock m_clock;
    // This is atomic because the work hook reads it on whatever thread runs the pass.
    std::atomic<bool> m_endAtOnce = true;
    // Set before the first pass: the ended hook waits for it.
    std::shared_future<void> m_endedRelease;
    std::atomic<bool> m_endedHeld = false;
    std::mutex m_mutex;
    std::vector<SyncPassPtr> m_worked;
    std::vector<std::uint64_t> m_settled;
    std::vector<Ended> m_ended;
    // It is declared last, so the guard, clock, flags and lists its hooks use are built before it
    // and destroyed after it.
    SyncPassScheduler m_scheduler{m_guard, hooks()};
};

TEST_F(SyncPassSchedulerTest, AdmitsFiveAtMostAndRunsThemOneAtATimeInOrder)
{
    for (std::int64_t index = 0; index < SyncPassScheduler::kQueueLimit; ++index) {
        // Each of the first kQueueLimit requests is admitted; the sixth is refused, and the size
        // stays at the limit.
        EXPECT_TRUE(m_scheduler.admit({{"index", index}}));
    }
    EXPECT_FALSE(m_scheduler.admit({{"index", std::int64_t{5}}}));
    EXPECT_EQ(m_scheduler.queueSize(), SyncPassScheduler::kQueueLimit);

    for (std::int64_t index = 0; index < SyncPassScheduler::kQueueLimit; ++index) {
        // Each turn releases one pass's delay, and the work hook then ends that pass, so passesRun
        // rises by exactly one per turn.
        ASSERT_TRUE(passDelay());
        ASSERT_TRUE(eventually([&] { return m_scheduler.passesRun() == index + 1; }));
    }
    ASSERT_TRUE(eventually([&] { return m_scheduler.syncIdle(); }));

    const auto passes = worked();
    ASSERT_EQ(passes.size(), 5U);
    for (std::size_t index = 0; index < passes.size(); ++index) {
        EXPECT_EQ(passes[index]->request, (PlistDictionary{{"index", std::int64_t(index)}}));
        // Generations start at 1 and follow admission order: the request with index 0 runs as
        // generation 1.
        EXPECT_EQ(passes[index]->generation, index + 1);
    }
    const auto ends = ended();
    ASSERT_EQ(ends.size(), 5U);
    for (std::size_t index = 0; index < ends.size(); ++index) {
        EXPECT_EQ(ends[index].generation, index + 1);
        EXPECT_EQ(ends[index].outcome, CloudError::CloudErrorNone);
        EXPECT_TRUE(ends[index].settled);
        EXPECT_EQ(ends[index].end.queueEmptied, index == 4) << "only the last one empties it";
    }
    EXPECT_EQ(m_scheduler.queueSize(), 0);
}

TEST_F(SyncPassSchedulerTest, ATimedOutPassEndsAsOtherAndItsLateStepsDoNothing)
{
    // With immediate ending off, the pass stays in its work until its time-out ends it.
    m_endAtOnce = false;
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(passDelay());
    ASSERT_TRUE(eventually([&] { return worked().size() == 1; }));
    const auto pass = worked().front();
    EXPECT_TRUE(ended().empty());

    // Only the one pass exists, so its time-out end both reports CloudErrorOther and empties the
    // queue.
    m_clock.advance(SyncPassScheduler::kPassTimeout);
    ASSERT_TRUE(eventually([&] { return m_scheduler.syncIdle(); }));
    const auto ends = ended();
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_EQ(ends.front().outcome, CloudError::CloudErrorOther);
    EXPECT_TRUE(ends.front().end.queueEmptied);
    EXPECT_FALSE(ends.front().settled && ends.front().outcome == CloudError::CloudErrorNone);

    bool ran = false;
    // The pass object is still held here: its late step does not run, a second endPass adds no
    // end, and passesRun stays at 1.
    m_scheduler.duringPass(*pass, [&] { ran = true; });
    EXPECT_FALSE(ran) << "a step of an ended pass";
    m_scheduler.endPass(pass);
    EXPECT_EQ(ended().size(), 1U) << "a pass ends once";
    EXPECT_EQ(m_scheduler.passesRun(), 1);
}

TEST_F(SyncPassSchedulerTest, APassThatTimesOutDuringItsDelayIsNoLongerSeenDelayed)
{
    // A delay longer than the time-out: the pass runs out before its work.
    m_scheduler.raiseRateDelay(SyncPassScheduler::kPassTimeout);
    ASSERT_TRUE(m_scheduler.admit({}));
    // The raised delay reaches the time-out, so the pass ends before any work: worked stays empty
    // and runningPass expires.
    ASSERT_TRUE(eventually([&] { return m_scheduler.passDelayed(); }));
    m_clock.advance(SyncPassScheduler::kPassTimeout);
    ASSERT_TRUE(eventually([&] { return m_scheduler.syncIdle(); }));
    EXPECT_TRUE(worked().empty());
    EXPECT_TRUE(m_scheduler.runningPass().expired());
    EXPECT_FALSE(m_scheduler.passDelayed()) << "an ended pass waits for nothing";

    // The next pass is seen delayed as itself.
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(eventually([&] { return m_scheduler.passDelayed(); }));
    const auto next = m_scheduler.runningPass().lock();
    ASSERT_TRUE(next);
    // Generation 2 is used, since the pass that timed out took generation 1.
    EXPECT_EQ(next->generation, 2U);
}

TEST_F(SyncPassSchedulerTest, APassTimeOutIsItsOwnAndNeverEndsTheNextPass)
{
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(passDelay());
    ASSERT_TRUE(eventually([&] { return m_scheduler.passesRun() == 1; }));
    // The first pass's time-out is still armed, due while the second works.
    m_endAtOnce = false;
    // The first pass has ended, but its time-out is still armed. The second pass is admitted
    // halfway to it and is held in its work.
    m_clock.advance(SyncPassScheduler::kPassTimeout / 2);
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(passDelay());
    ASSERT_TRUE(eventually([&] { return worked().size() == 2; }));
    const auto second = worked().back();

    // The clock has now moved a full kPassTimeout past the first pass's start, but only half of it
    // plus one delay past the second pass's start, so only the first time-out is due.
    m_clock.advance(SyncPassScheduler::kPassTimeout / 2);
    // Global turns start in the order queued: once a later one has begun,
    // the time-out's has too, and it is over once no callback holds the
    // owner.
    std::atomic<bool> later = false;
    platform::globalQueue().async([&] { later = true; });
    ASSERT_TRUE(eventually([&] { return later && m_owner.use_count() == 1; }));
    EXPECT_EQ(ended().size(), 1U) << "the first pass's time-out ended the second";

    // Ending the second pass by hand adds the second end, generation 2 with no error, which shows
    // the earlier time-out left it running.
    m_scheduler.duringPass(*second, [&] { m_scheduler.endPass(second); });
    const auto ends = ended();
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_EQ(ends.back().generation, 2U);
    EXPECT_EQ(ends.back().outcome, CloudError::CloudErrorNone);
}

TEST_F(SyncPassSchedulerTest, AStopWaitsForTheStepInProgressAndEndsThePassWithoutItsHooks)
{
    m_endAtOnce = false;
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(passDelay());
    ASSERT_TRUE(eventually([&] { return worked().size() == 1; }));
    const auto pass = worked().front();

    std::promise<void> release;
    std::atomic<bool> stepEntered = false;
    std::atomic<bool> stepReturned = false;
    // The step runs on its own thread and blocks on the promise, so the stop meets a step that is
    // still in progress.
    std::thread step([&] {
        m_scheduler.duringPass(*pass, [&] {
            stepEntered = true;
            release.get_future().wait();
        });
        stepReturned = true;
    });
    ASSERT_TRUE(eventually([&] { return stepEntered.load(); }));
    std::atomic<bool> stopped = false;
    std::thread stop([&] {
        m_scheduler.stop();
        stopped = true;
    });
    // The stop has begun, since admissions are refused, yet it cannot return until the held step
    // does.
    EXPECT_TRUE(stopUnderWay());
    EXPECT_FALSE(stopped) << "the stop cannot return while the step is held";
    release.set_value();
    step.join();
    stop.join();
    EXPECT_TRUE(stepReturned);

    // After the stop, the second admitted pass is dropped, no end hook ran, and passesRun stays at
    // 0: the pass ended without its hooks.
    EXPECT_TRUE(m_scheduler.syncIdle());
    EXPECT_EQ(m_scheduler.queueSize(), 0);
    EXPECT_FALSE(m_scheduler.admit({})) << "nothing admitted after the stop";
    bool ran = false;
    m_scheduler.duringPass(*pass, [&] { ran = true; });
    EXPECT_FALSE(ran);
    // The time-out and the dropped pass change nothing.
    m_clock.advance(SyncPassScheduler::kPassTimeout);
    // The pump lets any timer made due by the advance run before the lists are checked.
    platform::mainQueue().pump();
    EXPECT_TRUE(ended().empty());
    EXPECT_EQ(worked().size(), 1U);
    EXPECT_EQ(m_scheduler.passesRun(), 0);
}

TEST_F(SyncPassSchedulerTest, AStopWaitsForTheHooksOfAPassThatHasJustEnded)
{
    std::promise<void> release;
    // The hold is armed before the pass starts, so its end hook blocks and the stop has to wait
    // for it.
    m_endedRelease = release.get_future().share();
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(passDelay());
    ASSERT_TRUE(eventually([&] { return m_endedHeld.load(); }));

    std::atomic<bool> stopped = false;
    std::thread stop([&] {
        m_scheduler.stop();
        stopped = true;
    });
    EXPECT_TRUE(stopUnderWay());
    EXPECT_FALSE(stopped) << "the quit would go on while the hooks still write";
    release.set_value();
    stop.join();

    EXPECT_EQ(ended().size(), 1U);
    EXPECT_EQ(m_scheduler.passesRun(), 1);
    EXPECT_TRUE(m_scheduler.syncIdle());
}

TEST_F(SyncPassSchedulerTest, ANetworkBackWhilePassesAreQueuedIsHandedToTheQueuesEnd)
{
    // With nothing queued, the network check is not deferred and the caller runs it now. With two
    // passes queued, it is handed on, and only the last pass's end reports networkReturned.
    EXPECT_FALSE(m_scheduler.deferNetworkCheck()) << "no pass queued: the check runs now";
    m_endAtOnce = false;
    ASSERT_TRUE(m_scheduler.admit({}));
    ASSERT_TRUE(m_scheduler.admit({}));
    EXPECT_TRUE(m_scheduler.deferNetworkCheck());

    for (std::size_t index = 0; index < 2; ++index) {
        ASSERT_TRUE(passDelay());
        ASSERT_TRUE(eventually([&] { return worked().size() == index + 1; }));
        const auto pass = worked().back();
        m_scheduler.duringPass(*pass, [&] { m_scheduler.endPass(pass); });
    }
    const auto ends = ended();
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_FALSE(ends[0].end.networkReturned) << "passes were still queued";
    EXPECT_TRUE(ends[1].end.networkReturned);
    EXPECT_TRUE(ends[1].end.queueEmptied);
}

TEST_F(SyncPassSchedulerTest, ARaisedRateDelayDelaysTheNextPassOnly)
{
    m_scheduler.raiseRateDelay(30);
    EXPECT_EQ(m_scheduler.rateDelay(), 32);
    ASSERT_TRUE(m_scheduler.admit({{"fetch", true}}));
    ASSERT_TRUE(eventually([&] { return m_scheduler.passDelayed(); }));
    // The fetch request's pass waits the raised 32 seconds rather than any shorter delay of its
    // own.
    EXPECT_EQ(m_scheduler.runningPass().lock()->delay, 32) << "it wins over fetch";
    // At 31.9 seconds the pass is still waiting; the final 0.1 brings it to 32 and lets it run.
    m_clock.advance(31.9);
    EXPECT_TRUE(m_scheduler.passDelayed());
    m_clock.advance(0.1);
    ASSERT_TRUE(eventually([&] { return m_scheduler.passesRun() == 1; }));
    // The raise lasts for one pass only: after that pass the rate delay is back to kRateDelay.
    EXPECT_EQ(m_scheduler.rateDelay(), SyncPassScheduler::kRateDelay);

    ASSERT_TRUE(m_scheduler.admit({{"fetch", true}}));
    // The second pass's delay may already have run out, so the wait accepts either state, and an
    // advance of zero releases a pass that is still waiting.
    ASSERT_TRUE(
        eventually([&] { return m_scheduler.passDelayed() || m_scheduler.passesRun() == 2; }));
    m_clock.advance(0);
    ASSERT_TRUE(eventually([&] { return m_scheduler.passesRun() == 2; }));
    EXPECT_EQ(m_scheduler.delaySeconds(), 32);
}

} // namespace
