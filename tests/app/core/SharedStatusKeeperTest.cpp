// The hub's writes of the shared status against the toolbar extension's, each
// program on a connection of its own to the shared store.

#include "app/core/SharedStatusKeeper.h"

#include "app/core/StoreCommands.h"
#include "compiler/SWCompanionController.h"
#include "platform/DistributedNotificationCenter.h"
#include "storage/SWSharedDatabase.h"
#include "support/Polling.h"
#include "support/SharedStatusRow.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::StoreFailure;
using qm::SWCompanionController;
using qm::SWSharedData;

class TellingRecorder final : public qm::StoreFailureTeller {
public:
    void tellStoreFailure(StoreFailure failure) override
    {
        std::lock_guard lock(m_mutex);
        m_told.push_back(failure);
    }
    std::vector<StoreFailure> told() const
    {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<StoreFailure> m_told;
};

// The row both programs start from: blocking on, profile "a", a page reload
// asked for.
SWSharedData startingRow()
{
    SWSharedData row;
    row.setActiveProfileID("a");
    row.setProfiles("A");
    row.setProfileIDs("a");
    row.setStatus(1);
    row.setReload(1);
    return row;
}

// The hub's change of the tests: the profile lists.
void listTwoProfiles(SWSharedData& sharedData)
{
    sharedData.setProfiles("A,B");
    sharedData.setProfileIDs("a,b");
}

class SharedStatusKeeperTest : public testing::Test {
protected:
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    SharedStatusKeeperTest()
    {
        EXPECT_STORED(qmtest::storeSharedRow(m_hubStore, startingRow()));
        // The toolbar's connection waits for the hub's lock as long as it is
        // held, and says that it waits.
        sqlite3_busy_handler(
            m_toolbarStore.connection(),
            [](void* waiting, int tries) {
                static_cast<std::atomic<bool>*>(waiting)->store(true);
                sqlite3_sleep(1);
                return tries < kMostTries ? 1 : 0;
            },
            &m_toolbarWaits);
    }

    SWSharedData stored() { return m_hubStore.getSharedData().value(); }

    // A bound against a hang: about a minute of retries.
    static constexpr int kMostTries = 60000;

    qmtest::ScopedHome m_home;
    qm::SWSharedDatabase m_hubStore;
    qm::SWSharedDatabase m_toolbarStore;
    qmtest::TempDir m_notificationFolder;
    platform::DistributedNotificationCenter m_center{m_notificationFolder.path()};
    TellingRecorder m_teller;
    qm::SharedStatusKeeper m_keeper{m_hubStore, m_teller};
    std::atomic<bool> m_toolbarWaits = false;
};

// The toolbar extension writes its field while the hub changes the record:
// it runs between the hub's read and its write, on its own connection, and
// the hub goes on once the toolbar is done or waits for the hub's lock.
// Neither change is lost.
TEST_F(SharedStatusKeeperTest, ChangesOfTheTwoProgramsInterleavedBothStay)
{
    const struct {
        const char* name;
        std::function<void(SWCompanionController&)> toolbar;
        std::function<void(const SWSharedData&)> expectToolbarsChange;
    } cases[] = {
        {"blocking switched off",
         [](SWCompanionController& companion) {
             companion.changeStatus([](auto error) { EXPECT_FALSE(error); });
         },
         [](const SWSharedData& row) {
             EXPECT_EQ(row.status(), 0);
             EXPECT_EQ(row.reload(), 1);
         }},
        {"profile activated",
         [](SWCompanionController& companion) {
             companion.activateProfile("b", [](auto error) { EXPECT_FALSE(error); });
         },
         [](const SWSharedData& row) {
             EXPECT_EQ(row.activeProfileID(), "b");
             EXPECT_EQ(row.reload(), 1);
         }},
        {"page reload taken",
         [](SWCompanionController& companion) {
             EXPECT_EQ(companion.takeReloadRequest(), SWCompanionController::ReloadRequest::taken);
         },
         [](const SWSharedData& row) {
             EXPECT_EQ(row.reload(), 0);
             EXPECT_EQ(row.status(), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STORED(qmtest::storeSharedRow(m_hubStore, startingRow()));
        SWCompanionController companion(m_toolbarStore, m_center);
        m_toolbarWaits = false;
        std::atomic<bool> toolbarDone = false;
        std::thread toolbar;

        const auto changed = m_keeper.modify([&](SWSharedData& sharedData) {
            toolbar = std::thread([&] {
                c.toolbar(companion);
                toolbarDone = true;
            });
            EXPECT_TRUE(qmtest::pollUntil([&] { return toolbarDone || m_toolbarWaits; }));
            listTwoProfiles(sharedData);
        });
        toolbar.join();

        EXPECT_STORED(changed);
        const auto row = stored();
        EXPECT_EQ(row.profiles(), "A,B");
        EXPECT_EQ(row.profileIDs(), "a,b");
        c.expectToolbarsChange(row);
        EXPECT_EQ(companion.sharedData()->description(), row.description());
    }
    EXPECT_TRUE(m_teller.told().empty());
}

// The keeper holds the record as the change left it in the store; without a
// stored row its own record is stored first and then changed.
TEST_F(SharedStatusKeeperTest, TheKeeperHoldsTheStoredRecordAfterAChange)
{
    const auto changed = m_keeper.modify(listTwoProfiles);
    EXPECT_STORED(changed);
    EXPECT_EQ(m_keeper.sharedData().description(), stored().description());
    EXPECT_EQ(stored().activeProfileID(), "a");

    m_hubStore.queue().sync([&] {
        ASSERT_EQ(sqlite3_exec(m_hubStore.connection(), "DELETE FROM SharedData", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    });
    m_keeper.amend([](SWSharedData& sharedData) { sharedData.setActiveProfileID("kept"); });
    EXPECT_STORED(m_keeper.modify([](SWSharedData& sharedData) { sharedData.setStatus(0); }));
    const auto row = stored();
    EXPECT_EQ(row.activeProfileID(), "kept");
    EXPECT_EQ(row.status(), 0);
    EXPECT_EQ(row.profiles(), "A,B");
    EXPECT_EQ(m_keeper.sharedData().description(), row.description());
}

// The other program holds the store past its busy time-out: each change is
// returned as failed, the run of failures is told once, and the store and
// the keeper keep the record they had. A change stored ends the run: the
// next failure is told again.
TEST_F(SharedStatusKeeperTest, ChangesThatCannotBeStoredAreReturnedAndToldOncePerRun)
{
    m_keeper.refresh();
    const auto before = stored().description();
    const auto changeWhileHeld = [&](int changes) {
        const qmtest::ScopedStoreLock lock(m_hubStore.path());
        ASSERT_TRUE(lock.held());
        for (int change = 0; change < changes; ++change) {
            EXPECT_EQ(m_keeper.modify(listTwoProfiles).error(), qm::StoreError::busy);
        }
    };

    changeWhileHeld(3);
    EXPECT_EQ(m_teller.told(), std::vector<StoreFailure>{StoreFailure::write});
    EXPECT_EQ(stored().description(), before);
    EXPECT_EQ(m_keeper.sharedData().description(), before);

    EXPECT_STORED(m_keeper.modify([](SWSharedData& sharedData) { sharedData.setStatus(0); }));
    changeWhileHeld(2);
    EXPECT_EQ(m_teller.told(), std::vector<StoreFailure>(2, StoreFailure::write));
}

} // namespace
