// Two homes on one cloud whose zone is removed while this home is away, with
// nothing, edits or deletions waiting (of a rule the other home holds too and
// of one it lacks), and then made again by the other home's upload, by a new
// home turning sync on, or by nobody (this home's own next pass finds it
// missing): both end with the union of their rules, in the cloud and at
// home, and a deletion reaches both.

#include "SyncTestSupport.h"
#include "app/sync/CloudState.h"
#include "model/DateUtilities.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "support/NotificationRecorder.h"
#include "support/Stored.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace {

using synctest::Installation;
using synctest::kZone;

enum class Maker { otherHome, newHome, nobody };
enum class Waiting { nothing, edit, deletion };

struct ZoneCase {
    Maker maker;
    Waiting waiting;
};

std::string zoneCaseName(const testing::TestParamInfo<ZoneCase>& info)
{
    const auto& param = info.param;
    const std::map<Maker, std::string> makers{{Maker::otherHome, "ByTheOtherHome"},
                                              {Maker::newHome, "ByANewHome"},
                                              {Maker::nobody, "ByNobody"}};
    const std::map<Waiting, std::string> waiting{{Waiting::nothing, "Idle"},
                                                 {Waiting::edit, "WithAnEdit"},
                                                 {Waiting::deletion, "WithADeletion"}};
    return makers.at(param.maker) + waiting.at(param.waiting);
}

// Identifier and name of each item, sorted.
using Items = std::map<std::string, std::string>;

// A home whose sync was turned on earlier: its status is stored as on (the
// switch follows once its account is known).
void storedAsOn(qm::AppStateData& data)
{
    qm::cloud_state::setStatus(data, qm::SyncStatus::on);
}

class SyncZoneMadeAgainTest : public synctest::SyncTest,
                              public testing::WithParamInterface<ZoneCase> {
protected:
    SyncZoneMadeAgainTest()
    {
        turnOn(m_here);
        EXPECT_FALSE(m_server.modifyZones(m_here.caller(), {{{kZone}}}, {}).error);
    }

    static void turnOn(Installation& home)
    {
        home.controller().account().processAccountStatus(platform::ck::AccountStatus::available,
                                                         std::nullopt);
        home.setSyncSwitch(true);
    }

    // Passes are refused as with the network gone; the edits wait in the journal.
    static void goAway(Installation& home)
    {
        home.controller().account().classifyAndRaiseFlags(
            platform::ck::Error::make(platform::ck::ErrorCode::networkUnavailable));
    }

    // The network is back: the home asks for a pass with "fetch".
    static void comeBack(Installation& home)
    {
        home.controller().account().checkNetworkStatus(true);
    }

    static void fetch()
    {
        platform::defaultCenter().post(synctest::kSyncPending, nullptr, {{"fetch", true}});
    }

    std::vector<Installation*> homes()
    {
        std::vector<Installation*> all{&m_here};
        if (m_other) {
            all.push_back(m_other.get());
        }
        return all;
    }

    // Until no home has a pass running or waiting.
    void drain()
    {
        const auto idle = [&] {
            return std::ranges::all_of(
                homes(), [](Installation* home) { return home->controller().syncIdle(); });
        };
        while (!idle()) {
            for (auto* home : homes()) {
                ASSERT_TRUE(synctest::drainPasses(home->controller(), m_clock));
            }
        }
    }

    // Pushes to every home, as the cloud's changes bring them, until the
    // cloud and the homes stay as they are.
    void settle()
    {
        std::vector<Items> before;
        for (int round = 0; round < 10; ++round) {
            fetch();
            drain();
            std::vector<Items> now{cloudRules(), cloudProfiles()};
            for (auto* home : homes()) {
                now.push_back(rules(*home));
                now.push_back(profiles(*home));
            }
            if (now == before) {
                return;
            }
            before = std::move(now);
        }
        ADD_FAILURE() << "the homes did not settle";
    }

    static Items rules(Installation& home)
    {
        Items items;
        const auto stored = home.database().getCustomRules().value();
        for (const auto& rule : stored) {
            items[rule->ruleID().value_or("")] = rule->ruleName().value_or("");
        }
        return items;
    }

    static Items profiles(Installation& home)
    {
        Items items;
        const auto stored = home.database().getBlockerProfiles().value();
        for (const auto& profile : stored) {
            items[profile->blockerProfileID().value_or("")] = profile->name().value_or("");
        }
        return items;
    }

    Items cloudItems(const std::string& recordType, const std::string& nameKey)
    {
        Items items;
        const auto fetched = m_server.fetchZoneChanges(m_here.caller(), {{{kZone}, {}}});
        for (const auto& zone : fetched.zones) {
            for (const auto& page : zone.pages) {
                for (const auto& change : page.changes) {
                    if (const auto* record = std::get_if<platform::ck::Record>(&change);
                        record && record->recordType() == recordType) {
                        items[record->recordID().recordName] =
                            record->stringForKey(nameKey).value_or("");
                    }
                }
            }
        }
        return items;
    }

    Items cloudRules() { return cloudItems("CustomRules", "ruleName"); }
    Items cloudProfiles() { return cloudItems("Profiles", "name"); }

    void addRule(Installation& home, const std::string& ruleID)
    {
        EXPECT_STORED(home.controller().swDataWrapper().addCustomRulesDetails(
            {synctest::makeRule(ruleID, "p1")}));
    }

    // A home that had sync off, with a store of its own: the profile, its
    // own rule and an earlier copy of one of this home's rules.
    void makeNewHome(const qm::CustomRulePtr& sharedRule)
    {
        m_other = std::make_unique<Installation>(m_backend);
        m_other->controller().account().processAccountStatus(platform::ck::AccountStatus::available,
                                                             std::nullopt);
        qm::SWCloudSync store;
        store.addedBlockerProfiles.push_back(std::make_shared<qm::BlockerProfile>(
            m_here.database().getBlockerProfile("p1").value()->copy()));
        auto ownRule = synctest::makeRule("y1", "p1");
        ownRule->setModDate(qm::currentTimestamp());
        store.addedCustomRules.push_back(ownRule);
        store.addedCustomRules.push_back(sharedRule);
        EXPECT_STORED(m_other->controller().dataWrapper().processSyncDetails(store));
    }

    Installation m_here{m_backend, storedAsOn};
    std::unique_ptr<Installation> m_other;
};

TEST_P(SyncZoneMadeAgainTest, BothHomesEndWithTheUnionOfTheirRules)
{
    const auto& param = GetParam();
    const qmtest::NotificationRecorder told(
        {"syncRecordsRefused", "syncStop", "syncStatus", "syncStoreFailed"});
    const platform::LogCapture log;
    // This home adds the profile and s1, which the other home fetches, then
    // o1, which it does not.
    if (param.maker != Maker::newHome) {
        m_other = std::make_unique<Installation>(m_backend, storedAsOn);
        turnOn(*m_other);
    }
    EXPECT_STORED(m_here.controller().swDataWrapper().addBlockerProfilesDetails(
        {synctest::makeProfile("p1")}));
    addRule(m_here, "s1");
    drain();
    fetch();
    drain();
    addRule(m_here, "o1");
    drain();
    ASSERT_EQ(rules(m_here).size(), 2U);
    // As it stands before this home changes it.
    const auto earlierRule =
        std::make_shared<qm::CustomRule>(m_here.database().getCustomRule("s1").value()->copy());

    goAway(m_here);
    ASSERT_FALSE(m_server.removeZone(m_here.caller().scope, kZone));
    Items expected{{"o1", "Rule o1"}, {"s1", "Rule s1"}, {"y1", "Rule y1"}};
    const std::vector<std::string> waitingRules{"o1", "s1"};
    if (param.waiting == Waiting::edit) {
        std::vector<qm::CustomRulePtr> edited;
        for (const auto& ruleID : waitingRules) {
            edited.push_back(m_here.database().getCustomRule(ruleID).value());
            edited.back()->setRuleName("Edited " + ruleID);
            expected[ruleID] = "Edited " + ruleID;
        }
        EXPECT_STORED(m_here.controller().swDataWrapper().updateCustomRulesDetails(edited));
    } else if (param.waiting == Waiting::deletion) {
        EXPECT_STORED(m_here.controller().swDataWrapper().removeCustomRulesDetails(waitingRules));
        for (const auto& ruleID : waitingRules) {
            expected.erase(ruleID);
        }
    }

    switch (param.maker) {
    case Maker::otherHome:
        // Its upload finds the zone missing.
        addRule(*m_other, "y1");
        drain();
        break;
    case Maker::newHome:
        makeNewHome(earlierRule);
        m_other->controller().startSyncNotification();
        // The turn-on's steps come before its pass.
        ASSERT_TRUE(platform::mainQueue().pumpUntil(
            [&] {
                return !m_other->controller().syncIdle() ||
                       m_other->controller().status() != qm::SyncStatus::turningOn;
            },
            60));
        drain();
        ASSERT_EQ(m_other->controller().status(), qm::SyncStatus::on);
        break;
    case Maker::nobody:
        // This home's next pass meets the missing zone; the other home's
        // rule waits until it is back.
        goAway(*m_other);
        addRule(*m_other, "y1");
        break;
    }
    if (param.maker != Maker::nobody) {
        // Made again before this home comes back.
        ASSERT_EQ(cloudProfiles().size(), 1U);
    }
    comeBack(m_here);
    drain();
    if (param.maker == Maker::nobody) {
        // Made again by this home's next pass, whatever waited.
        EXPECT_EQ(cloudProfiles().size(), 1U);
        comeBack(*m_other);
        drain();
    }
    settle();

    const Items profilesExpected{{"p1", "Profile p1"}};
    EXPECT_EQ(cloudRules(), expected);
    EXPECT_EQ(cloudProfiles(), profilesExpected);
    for (auto* home : homes()) {
        SCOPED_TRACE(home == &m_here ? "this home" : "the other home");
        EXPECT_EQ(rules(*home), expected);
        EXPECT_EQ(profiles(*home), profilesExpected);
        EXPECT_TRUE(home->appState().checkCloudStatus());
        EXPECT_EQ(home->controller().status(), qm::SyncStatus::on);
        EXPECT_EQ(home->journalCount(), 0);
    }
    for (const auto& posted : told.posted()) {
        EXPECT_EQ(posted.name, "syncStatus");
        EXPECT_EQ(posted.userInfo.find("error"), nullptr);
    }
    EXPECT_TRUE(std::ranges::none_of(log.messages(), [](const std::string& message) {
        return message.find("refused uploads") != std::string::npos;
    }));
}

std::vector<ZoneCase> allZoneCases()
{
    std::vector<ZoneCase> cases;
    for (const auto maker : {Maker::otherHome, Maker::newHome, Maker::nobody}) {
        for (const auto waiting : {Waiting::nothing, Waiting::edit, Waiting::deletion}) {
            cases.push_back({maker, waiting});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MadeAgain, SyncZoneMadeAgainTest, testing::ValuesIn(allZoneCases()),
                         zoneCaseName);

} // namespace
