// A profile's copy: stored with copies of its rules, or, when the source's
// rules cannot be read or the copy cannot be written, not at all.

#include "app/core/ProfileDuplicate.h"

#include "CompilerTestSupport.h"
#include "HubTestSupport.h"
#include "storage/SWDataDatabase.h"
#include "support/Polling.h"
#include "support/SearchStoreHold.h"
#include "support/StoreFaults.h"

#include <sqlite3.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

class ProfileDuplicateTest : public qmtest::HubTest {
protected:
    ProfileDuplicateTest()
    {
        // Before the stores open, so that their writes pass through the seam.
        qmtest::installStoreFaultSeam();
        leaveStateOfThisBuild();
        addProfile("source", "Source", [](qm::BlockerProfile& profile) { profile.setWrMedia(1); });
        auto rule = std::make_shared<qm::CustomRule>(
            qm::CustomRule::createNew(BlockerAction::blockContent, "source"));
        rule->setAction(BlockerAction::blockContent);
        rule->setFilter("ads");
        rule->setActive(1);
        addCustomRules({rule});
        m_hubUnderTest = startHubAndSettle();
        m_copy = std::make_shared<qm::BlockerProfile>(
            m_hubUnderTest->database().getBlockerProfile("source").value()->duplicate(
                m_hubUnderTest->ruleBookkeeping()));
        m_copyID = m_copy->blockerProfileID().value_or("");
    }

    // The source gets this many rules in all: the copy's take many pages.
    void addSourceRules(std::size_t count)
    {
        std::vector<qm::CustomRulePtr> rules;
        for (std::size_t index = 1; index < count; ++index) {
            auto rule = std::make_shared<qm::CustomRule>(
                qm::CustomRule::createNew(BlockerAction::blockContent, "source"));
            rule->setFilter("ads-" + std::to_string(index));
            rules.push_back(rule);
        }
        addCustomRules(rules);
    }

    std::shared_ptr<qm::AppController> m_hubUnderTest;
    qm::BlockerProfilePtr m_copy;
    std::string m_copyID;
};

TEST_F(ProfileDuplicateTest, TheCopyGetsTheRulesAndItsCompiledStore)
{
    auto& hub = *m_hubUnderTest;

    ASSERT_TRUE(qm::storeProfileDuplicate(hub, "source", m_copy));
    const auto compiled = std::make_shared<std::atomic<bool>>(false);
    hub.ruleController().ruleQueue().async([compiled] { *compiled = true; });
    ASSERT_TRUE(settle([&] { return compiled->load(); }));

    ASSERT_TRUE(hub.database().getBlockerProfile(m_copyID).value());
    const auto copies = customRules(m_copyID);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->filter(), "ads");
    EXPECT_NE(copies[0]->ruleID(), customRules("source")[0]->ruleID());
    EXPECT_EQ(compiledRuleCount(m_copyID), 2);
    EXPECT_TRUE(m_alerts->alerts().empty());
}

// Another process holds the data store past the busy time-out: no empty copy.
TEST_F(ProfileDuplicateTest, AnUnreadableSourceStoresNothingAndTellsTheUser)
{
    auto& hub = *m_hubUnderTest;
    {
        const qmtest::ScopedStoreLock lock(hub.database().path(), qmtest::StoreLock::exclusive);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(qm::storeProfileDuplicate(hub, "source", m_copy));
    }
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));

    EXPECT_FALSE(hub.database().getBlockerProfile(m_copyID).value());
    EXPECT_TRUE(customRules(m_copyID).empty());
    const auto alerts = m_alerts->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "The rules could not be read.");
}

// The disk fills up while the copy's rules are written: no copy is left, and
// the caller hears of it.
TEST_F(ProfileDuplicateTest, ACopyThatCannotBeWrittenIsAbsentAndReported)
{
    constexpr std::size_t kSourceRules = 200;
    addSourceRules(kSourceRules);
    auto& hub = *m_hubUnderTest;
    bool stored = true;
    {
        // Past the pages of the profile's row, among its rules'.
        const qmtest::ScopedStoreFault full(hub.database().fileName(), qmtest::FileOperation::write,
                                            8, SQLITE_FULL);
        stored = qm::storeProfileDuplicate(hub, "source", m_copy);
        EXPECT_TRUE(full.struck());
    }

    EXPECT_FALSE(stored);
    EXPECT_FALSE(hub.database().getBlockerProfile(m_copyID).value());
    EXPECT_TRUE(customRules(m_copyID).empty());
    EXPECT_EQ(customRules("source").size(), kSourceRules);
}

// Killed once the copy is in the profile store (its journal held back):
// whatever a later start finds has all of the rules.
TEST_F(ProfileDuplicateTest, ACopyKilledBeforeItsJournalIsWhole)
{
    constexpr std::size_t kSourceRules = 200;
    addSourceRules(kSourceRules);
    auto& hub = *m_hubUnderTest;
    m_services.syncOff().turnOnJournalled = true;
    qm::SWDataDatabase observer; // a connection of its own, as a later start's
    {
        qmtest::SearchStoreHold journalHeld(m_services.cloudDatabase());
        std::thread duplicate(
            [&] { EXPECT_TRUE(qm::storeProfileDuplicate(hub, "source", m_copy)); });
        EXPECT_TRUE(qmtest::pollUntil(
            [&] { return observer.getBlockerProfile(m_copyID).value_or(nullptr) != nullptr; }));

        EXPECT_EQ(observer.getCustomRulesCount(m_copyID), std::int64_t(kSourceRules));
        journalHeld.release();
        duplicate.join();
    }
    EXPECT_EQ(customRules(m_copyID).size(), kSourceRules);
}

} // namespace
