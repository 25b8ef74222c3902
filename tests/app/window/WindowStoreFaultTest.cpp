// The window's commands on a profile store that fails: whatever the fault,
// the window shows what the store holds and the person is told.

#include "WindowTestSupport.h"
#include "app/controls/CustomSwitch.h"
#include "app/window/DetailViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileTableView.h"
#include "app/window/ProfileViewController.h"
#include "storage/SWDataDatabase.h"
#include "support/StoreFaults.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using qmtest::waitUntil;

// A store fault: an SQLite code for the journal's first write, or none for
// another connection holding the write lock (busy).
struct WindowStoreFault {
    const char* name;
    // SQLITE_OK marks the busy case, which runFailing handles with a lock on the store instead of
    // an injected error.
    int sqliteCode;
};

// Every command in the test is run once under each of these four faults.
constexpr WindowStoreFault kWindowStoreFaults[] = {
    {"full", SQLITE_FULL},
    {"I/O", SQLITE_IOERR_WRITE},
    {"read-only", SQLITE_READONLY},
    {"busy", SQLITE_OK},
};

class WindowStoreFaultTest : public qmtest::WindowTest {
protected:
    WindowStoreFaultTest()
    {
        // Before the stores open, so that their writes pass through the seam.
        qmtest::installStoreFaultSeam();
        // The hub must exist before storing, since the large profile goes through its data
        // wrapper.
        startHub();
        // Stored before the window opens, so the sidebar lists the large profile from the start.
        storeLargeProfile();
        m_other = *selectOtherProfile()->blockerProfileID();
        openWindow();
        // Makes the other profile's row current, then drains the main queue so the selection has
        // taken effect before any command runs.
        sidebar().tableView()->setCurrentIndex(model().index(model().rowOf(m_other)));
        EXPECT_TRUE(waitForMainQueue());
    }

    qm::ProfileViewController& sidebar() { return *window().sidebar(); }
    qm::ProfileListModel& model() { return *sidebar().model(); }
    qm::CustomSwitch& blockAds()
    {
        return *detail().atViewController()->switchNamed(QStringLiteral("atSwitch"));
    }

    // A profile whose deletion runs on a worker: its row goes at once.
    static constexpr const char* kLargeID = "large";
    // One rule over the sidebar's limit, so deleting this profile goes down the worker path.
    static constexpr std::int64_t kLargeRules = qm::ProfileViewController::kLargeProfileRules + 1;
    void storeLargeProfile()
    {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(kLargeID);
        profile->setName("Large");
        ASSERT_TRUE(hub().dataWrapper().addBlockerProfilesDetails({profile}));
        std::vector<qm::CustomRulePtr> rules;
        rules.reserve(static_cast<std::size_t>(kLargeRules));
        for (std::int64_t i = 0; i < kLargeRules; ++i) {
            rules.push_back(std::make_shared<qm::CustomRule>(
                qm::CustomRule::createNew(qm::BlockerAction::blockContent, kLargeID)));
        }
        // The rules go in on a connection of its own, in one transaction run synchronously on its
        // queue, so they are committed before the constructor goes on.
        qm::SWDataDatabase store;
        store.queue().sync([&] {
            ASSERT_TRUE(store.beginTransaction());
            ASSERT_TRUE(store.addCustomRules(rules, true));
            ASSERT_TRUE(store.commitTransaction());
        });
    }

    // Runs the command while the store fails as the fault says.
    void runFailing(const WindowStoreFault& fault, const std::function<void()>& command)
    {
        // At most one of these is set; both end with this function, so the fault or lock is gone
        // before the test waits on the main queue.
        std::optional<qmtest::ScopedStoreFault> failing;
        std::optional<qmtest::ScopedStoreLock> lock;
        if (fault.sqliteCode == SQLITE_OK) {
            lock.emplace(hub().database().path());
            // Asserted so that the busy case really runs against a held write lock.
            ASSERT_TRUE(lock->held());
        } else {
            failing.emplace("data-journal", qmtest::FileOperation::write, 1, fault.sqliteCode);
        }
        command();
        if (failing) {
            // Proves the command's write reached the journal; without it a command that never
            // wrote would pass.
            EXPECT_TRUE(failing->struck());
        }
    }

    std::vector<std::string> storedIDs()
    {
        std::vector<std::string> ids;
        // Read through a fresh connection so the list reflects the store, not the hub; a missing
        // identifier becomes an empty string.
        const auto profiles = qm::SWDataDatabase().getBlockerProfiles();
        for (const auto& profile : profiles.value()) {
            ids.push_back(profile->blockerProfileID().value_or(""));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<std::string> shownIDs()
    {
        // Sorted because the model's row order need not match the store's.
        auto ids = model().identifiers();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QString shownName(const std::string& id)
    {
        return model().data(model().index(model().rowOf(id)), Qt::DisplayRole).toString();
    }

    std::string m_other;
};

// Each of the six commands runs under each of the four faults in one fixture, 24 runs in all, so
// every failed run must leave the state the next relies on, such as the large profile's row.
TEST_F(WindowStoreFaultTest, AFailedCommandShowsWhatTheStoreHoldsAndTellsThePerson)
{
    const struct {
        const char* name;
        std::function<void()> command;
        // What the window shows agrees with what the store holds.
        std::function<void()> expectShownAsStored;
    } commands[] = {
        {"Block Ads", [this] { QTest::mouseClick(&blockAds(), Qt::LeftButton); },
         [this] {
             // The switch is on exactly when the stored flag is nonzero, and the hub's selected
             // profile holds the stored value.
             const auto stored = storedProfile(m_other)->atAds();
             EXPECT_EQ(blockAds().checked(), stored != 0);
             EXPECT_EQ(hub().selectedProfile()->atAds(), stored);
         }},
        {"new profile", [this] { sidebar().newProfile(); },
         [this] { EXPECT_EQ(shownIDs(), storedIDs()); }},
        {"rename",
         [this] {
             sidebar().renameProfile();
             // The inline editor the rename opens in the table; Return commits it, and the wait
             // ends when the interface state's rename flag clears.
             auto* field = sidebar().tableView()->findChild<QLineEdit*>("nameLabel");
             ASSERT_NE(field, nullptr);
             field->clear();
             field->insert(QStringLiteral("Renamed"));
             QTest::keyClick(field, Qt::Key_Return);
             EXPECT_TRUE(waitUntil([this] { return !interfaceState().renameProfile(); }));
         },
         [this] { EXPECT_EQ(shownName(m_other).toStdString(), storedProfile(m_other)->name()); }},
        {"delete profile", [this] { sidebar().deleteProfile(model().rowOf(m_other)); },
         [this] {
             EXPECT_EQ(shownIDs(), storedIDs());
             // After the failed delete, the other profile's row is still there for the next run.
             EXPECT_GE(model().rowOf(m_other), 0);
         }},
        {"duplicate profile", [this] { sidebar().duplicateProfile(); },
         [this] {
             EXPECT_EQ(shownIDs(), storedIDs());
             EXPECT_FALSE(sidebar().isActive());
         }},
        {"delete large profile",
         [this] {
             sidebar().deleteProfile(model().rowOf(kLargeID));
             // The row is removed before the worker's write, then the wait ends once the sidebar
             // is no longer busy.
             EXPECT_EQ(model().rowOf(kLargeID), -1) << "the row goes at once";
             EXPECT_TRUE(waitUntil([this] { return !sidebar().isActive(); }));
         },
         [this] {
             EXPECT_EQ(shownIDs(), storedIDs());
             EXPECT_GE(model().rowOf(kLargeID), 0) << "the row came back";
             // No rule of the large profile was lost by the failed delete.
             EXPECT_EQ(qm::SWDataDatabase().getCustomRulesCount(kLargeID), kLargeRules);
         }},
    };
    for (const auto& command : commands) {
        for (const auto& fault : kWindowStoreFaults) {
            SCOPED_TRACE(std::string(command.name) + ", store " + fault.name);
            // Counted per run, so each failure must add exactly one alert.
            const auto alertsBefore = m_alerts->shown().size();
            runFailing(fault, command.command);
            // Lets the failure's effects on the main queue, including the alert, run before the
            // checks.
            ASSERT_TRUE(waitForMainQueue());
            command.expectShownAsStored();
            EXPECT_EQ(m_alerts->shown().size(), alertsBefore + 1) << "the person is told";
        }
    }
}

} // namespace
