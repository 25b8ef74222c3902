/*
 * Tests that tasks posted to platform::mainQueue from another thread run on the main thread,
 * through the event loop and in the order they were posted. It also covers what a
 * MainQueueExecutor's lifetime changes: when one goes away, the tasks already posted run, and with
 * no executor, tasks wait until pump is called.
 */
#include "app/shell/MainQueueExecutor.h"

#include "platform/MainQueue.h"
#include "support/qt/QtTestSupport.h"

#include <QListWidget>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kTasks = 200;

// Joins the worker before returning, so all kTasks tasks are queued and posted is true by then.
// Each task appends its own index to the list.
void postFromWorker(QListWidget& list, std::atomic<bool>& posted)
{
    std::thread worker([&list, &posted] {
        for (int index = 0; index < kTasks; ++index) {
            platform::mainQueue().async([&list, index] {
                EXPECT_TRUE(platform::MainQueue::isMainThread());
                list.addItem(QString::number(index));
            });
        }
        posted = true;
    });
    worker.join();
}

// True when row i reads i for every row, that is, when the tasks ran in posting order.
bool inOrder(const QListWidget& list)
{
    for (int index = 0; index < list.count(); ++index) {
        if (list.item(index)->text() != QString::number(index)) {
            return false;
        }
    }
    return true;
}

TEST(MainQueueExecutorTest, WorkerTasksUpdateAWidgetInOrderOnTheMainThread)
{
    QListWidget list;
    std::atomic<bool> posted = false;
    postFromWorker(list, posted);
    // Posted to the event loop, never run inline.
    EXPECT_EQ(list.count(), 0);
    ASSERT_TRUE(qmtest::waitUntil([&] { return list.count() == kTasks; }));
    EXPECT_TRUE(inOrder(list));
}

TEST(MainQueueExecutorTest, NoTaskIsLostWhenTheExecutorGoesAway)
{
    QListWidget list;
    std::atomic<bool> posted = false;
    {
        const qm::MainQueueExecutor inner;
        postFromWorker(list, posted);
        // Already true because postFromWorker joins the worker; the list is still empty because
        // nothing has run yet.
        ASSERT_TRUE(posted);
        EXPECT_EQ(list.count(), 0);
    }
    // The tasks already posted ran when the executor went away.
    EXPECT_EQ(list.count(), kTasks);
    EXPECT_TRUE(inOrder(list));
}

TEST(MainQueueExecutorTest, WithoutAnExecutorTasksWaitForThePump)
{
    QListWidget list;
    {
        // Stands in for the end of the program: after the last executor,
        // tasks wait in the queue.
        const qm::MainQueueExecutor inner;
        platform::mainQueue().setExecutor({});
        platform::mainQueue().async([&list] { list.addItem(QStringLiteral("late")); });
        EXPECT_EQ(list.count(), 0);
        // pump runs the queued task at once and returns how many tasks it ran, here one.
        EXPECT_EQ(platform::mainQueue().pump(), 1u);
    }
    EXPECT_EQ(list.count(), 1);
    // The harness's executor is back.
    platform::mainQueue().async([&list] { list.addItem(QStringLiteral("again")); });
    EXPECT_TRUE(qmtest::waitUntil([&] { return list.count() == 2; }));
}

} // namespace
