// The recompilation after a change of the built-in rule languages: the plan
// as a table, and the hub carrying it out on real stores with a reloader that
// records what the browser was asked.

#include "HubTestSupport.h"
#include "RecordingReloader.h"
#include "app/core/LanguageRebuildPlan.h"
#include "compiler/RuleController.h"
#include "support/Stored.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::LanguageRebuildPlan;
using qm::ReloadOperation;
using qm::ReloadType;
using testing::ElementsAre;
using testing::IsEmpty;
using Job = LanguageRebuildPlan::Job;

// Runs the statements on a connection of their own; whether they all ran.
bool runSql(const std::filesystem::path& file, const char* sql)
{
    // The statements run on a connection of their own, beside the hub's, so a schema change here
    // is one the hub's store meets on its next read.
    sqlite3* connection = nullptr;
    const bool ran = sqlite3_open(file.c_str(), &connection) == SQLITE_OK &&
                     sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_open can hand back a handle even when it fails, and closing a null handle does
    // nothing, so the close is needed on every path.
    sqlite3_close(connection);
    return ran;
}

// Builds an in-memory profile with each listed family's switch set to 1. A family with no case
// here records a test failure instead of being dropped silently.
qm::BlockerProfilePtr profile(const std::string& blockerProfileID,
                              std::initializer_list<ReloadType> families)
{
    auto made = std::make_shared<qm::BlockerProfile>();
    made->setBlockerProfileID(blockerProfileID);
    for (const auto family : families) {
        switch (family) {
        case ReloadType::atAds:
            made->setAtAds(1);
            break;
        case ReloadType::atAdHide:
            made->setAtAdHide(1);
            break;
        case ReloadType::atTracking:
            made->setAtTracking(1);
            break;
        case ReloadType::smMedia:
            made->setSmMedia(1);
            break;
        case ReloadType::smMediaHide:
            made->setSmMediaHide(1);
            break;
        case ReloadType::smBanner:
            made->setSmBanner(1);
            break;
        case ReloadType::smBannerHide:
            made->setSmBannerHide(1);
            break;
        case ReloadType::wrImages:
            made->setWrImages(1);
            break;
        case ReloadType::wrScripts:
            made->setWrScripts(1);
            break;
        default:
            ADD_FAILURE() << "no switch in this test";
            break;
        }
    }
    return made;
}

// Expected jobs for the active profile: each family is removed and then added again, in the order
// given.
std::vector<Job> removeThenAdd(std::initializer_list<ReloadType> types)
{
    std::vector<Job> jobs;
    for (const auto type : types) {
        jobs.push_back({type, ReloadOperation::remove});
        jobs.push_back({type, ReloadOperation::add});
    }
    return jobs;
}

TEST(LanguageRebuildPlanTest, ActiveProfilesFamiliesInOrderAndOtherProfilesRegenerated)
{
    // wrImages is in this list, yet the expected jobs below stop at smBannerHide, so a
    // web-resource switch never yields a language job.
    const auto all = {ReloadType::atAds,        ReloadType::atAdHide,    ReloadType::atTracking,
                      ReloadType::smMedia,      ReloadType::smMediaHide, ReloadType::smBanner,
                      ReloadType::smBannerHide, ReloadType::wrImages};
    struct Case {
        const char* name;
        std::vector<qm::BlockerProfilePtr> profiles;
        std::string activeProfileID;
        std::vector<Job> activeJobs;
        std::vector<std::string> regenerated;
    };
    const std::vector<Case> cases{
        {"ads and ad hiding",
         {profile("a", {ReloadType::atAdHide, ReloadType::atAds})},
         "a",
         removeThenAdd({ReloadType::atAds, ReloadType::atAdHide}),
         {}},
        {"tracking after ads",
         {profile("a", {ReloadType::atTracking, ReloadType::atAds})},
         "a",
         removeThenAdd({ReloadType::atAds, ReloadType::atTracking}),
         {}},
        {"every language family, no web resource",
         {profile("a", all)},
         "a",
         removeThenAdd({ReloadType::atAds, ReloadType::atAdHide, ReloadType::atTracking,
                        ReloadType::smMedia, ReloadType::smMediaHide, ReloadType::smBanner,
                        ReloadType::smBannerHide}),
         {}},
        {"only web resources",
         {profile("a", {ReloadType::wrImages, ReloadType::wrScripts})},
         "a",
         {},
         {}},
        {"others with a language family on",
         {profile("x", {ReloadType::atAds}), profile("a", {}),
          profile("y", {ReloadType::wrScripts}), profile("z", {ReloadType::smBannerHide})},
         "a",
         {},
         {"x", "z"}},
        {"no stored active profile", {profile("x", {ReloadType::atTracking})}, "gone", {}, {"x"}},
    };
    for (const auto& c : cases) {
        const auto plan = qm::planLanguageRebuild(c.profiles, c.activeProfileID);
        EXPECT_EQ(plan.activeJobs, c.activeJobs) << c.name;
        EXPECT_EQ(plan.regeneratedProfileIDs, c.regenerated) << c.name;
    }
}

// "active" and "other" block ads, "plain" blocks scripts only; all compiled
// with English before German is switched on.
class HubLanguageRulesTest : public qmtest::HubTest {
protected:
    // The reloader is installed before the hub starts, so every reload request is recorded. Each
    // profile is compiled with the languages in force at that moment.
    HubLanguageRulesTest()
    {
        leaveStateOfThisBuild();
        m_services.useReloader(m_reloader.reloader(), qm::RuleController::kReloadWaitSeconds);
        const auto ads = [](qm::BlockerProfile& made) { made.setAtAds(1); };
        addProfile("defaultProfile", "Default Profile");
        addProfile("active", "Active", ads);
        addProfile("other", "Other", ads);
        addProfile("plain", "Plain", [](qm::BlockerProfile& made) { made.setWrScripts(1); });
        storeActiveProfileID("active");
        startHubAndSettle();
        for (const auto* id : {"active", "other", "plain"}) {
            // The result is discarded: the queued compile finishes before waitForTheRuleQueue
            // returns.
            static_cast<void>(m_hub->ruleController().generateProfileRules(id));
        }
        waitForTheRuleQueue();
        // Records the English-only rule count and the number of reloads so far, before German is
        // switched on. The state change alone recompiles nothing; each test calls
        // applyLanguageChange itself.
        m_englishAds = compiledRuleCount("active");
        m_reloadsBefore = m_reloader.reloads().size();
        m_hub->appState().update(
            [](qm::AppStateData& data) { data.preferences.set("languages", languages()); });
    }

    // The language set switches German on.
    static platform::PlistDictionary languages()
    {
        platform::PlistDictionary set;
        set.set("de", std::int64_t{1});
        return set;
    }

    void waitForTheRuleQueue()
    {
        // Queued from a job, the marker follows the jobs queued before it
        // and those they queued.
        const auto idle = std::make_shared<std::atomic<bool>>(false);
        auto& queue = m_hub->ruleController().ruleQueue();
        queue.async([&queue, idle] { queue.async([idle] { *idle = true; }); });
        // A failed ASSERT here returns only from this helper; the calling test then goes on.
        ASSERT_TRUE(settle([&] { return idle->load(); }));
        // Lets main-thread work that the jobs posted, such as alerts, run before the test checks
        // it.
        m_main.pump();
    }

    // Only the reloads made since the fixture recorded its baseline, so reloads made during
    // startup and the first compiles don't count.
    std::vector<std::string> newReloads() const
    {
        const auto all = m_reloader.reloads();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_reloadsBefore), all.end()};
    }

    qmtest::RecordingReloader m_reloader;
    std::int64_t m_englishAds = 0;
    std::size_t m_reloadsBefore = 0;
};

// The active profile is reloaded once. The other ads profile is recompiled to the same
// German-inclusive count without a reload. plain has only a web-resource switch and keeps its
// single compiled rule.
TEST_F(HubLanguageRulesTest, ActiveProfileReloadsOnceAndOtherProfilesTakeTheNewLanguage)
{
    ASSERT_GT(m_englishAds, 0);
    m_hub->recompileService().applyLanguageChange();
    waitForTheRuleQueue();

    EXPECT_THAT(newReloads(), ElementsAre("active"));
    EXPECT_GT(compiledRuleCount("active"), m_englishAds);
    // A profile activated later serves German too, without recompiling then.
    EXPECT_EQ(compiledRuleCount("other"), compiledRuleCount("active"));
    EXPECT_EQ(compiledRuleCount("plain"), 1);
    EXPECT_THAT(m_alerts->alerts(), IsEmpty());
}

TEST_F(HubLanguageRulesTest, ActiveProfilesOwnSwitchesDecideNotTheSelectedOnes)
{
    auto active = m_hub->activeProfile();
    ASSERT_TRUE(active);
    // The page's flip saved the active profile with ads off; the hub's
    // copies still say on.
    auto changed = std::make_shared<qm::BlockerProfile>(active->copy());
    changed->setAtAds(0);
    EXPECT_STORED(m_hub->dataWrapper().updateBlockerProfilesDetails({changed}));
    m_hub->setSelectedProfile(m_hub->activeProfile());

    m_hub->recompileService().applyLanguageChange();
    waitForTheRuleQueue();

    // Nothing is reloaded and the active count stays English-only, because the plan reads the
    // stored switches. other still has ads on in the store, so it takes German.
    EXPECT_THAT(newReloads(), IsEmpty());
    EXPECT_EQ(compiledRuleCount("active"), m_englishAds);
    EXPECT_GT(compiledRuleCount("other"), m_englishAds);
}

TEST_F(HubLanguageRulesTest, FailedReloadShowsReloadingFailed)
{
    // Every reload from here on is rejected, so the one request for active fails and produces
    // exactly one alert.
    m_reloader.reject();
    m_hub->recompileService().applyLanguageChange();
    waitForTheRuleQueue();
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));

    ASSERT_EQ(m_alerts->alerts().size(), 1u);
    EXPECT_EQ(m_alerts->alerts()[0].messageText, "Reloading Failed.");
    EXPECT_THAT(newReloads(), ElementsAre("active"));
}

// Profiles that cannot be read are not taken for none: nothing is
// recompiled, and the user is told.
TEST_F(HubLanguageRulesTest, UnreadableProfilesShowReloadingFailed)
{
    // Renaming the table leaves the profiles unreadable. The rebuild then stops with an alert
    // instead of treating the result as an empty profile list, so no reload is asked.
    ASSERT_TRUE(
        runSql(m_hub->database().path(), "ALTER TABLE BlockerProfiles RENAME TO Unreadable"));

    m_hub->recompileService().applyLanguageChange();
    waitForTheRuleQueue();
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));

    ASSERT_EQ(m_alerts->alerts().size(), 1u);
    EXPECT_EQ(m_alerts->alerts()[0].messageText, "Reloading Failed.");
    EXPECT_THAT(newReloads(), IsEmpty());
}

} // namespace
