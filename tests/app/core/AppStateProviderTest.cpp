// The application state as the model, the stores and rule compilation see it.

#include "app/core/AppStateProvider.h"

#include "FreshAppState.h"
#include "app/state/AppState.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "rules/BuiltInRuleStats.h"

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using qm::AppState;
using qm::AppStateData;
using qm::BlockerProfile;
using qm::CustomRule;

// Each test starts from a fresh shared state through the FreshAppState base, and the provider
// wraps that same shared instance, so what it writes is what savedState() reads back from disk.
class AppStateProviderTest : public qmtest::FreshAppState {
protected:
    // Base classes are built before member initializers run, so the shared instance is already
    // reset when the provider binds to it.
    qm::AppStateProvider m_provider{AppState::sharedInstance()};
};

TEST_F(AppStateProviderTest, CreateNewRegistersTheProfileAndSaves)
{
    const auto profile = BlockerProfile::createNew(m_provider);
    ASSERT_TRUE(profile.blockerProfileID().has_value());
    // A new profile gets an empty selection under its own identifier, next to the entry
    // defaultProfile already has, and the state is saved at once.
    EXPECT_EQ(savedCustomRuleSelection(),
              (PlistDictionary{{"defaultProfile", ""}, {*profile.blockerProfileID(), ""}}));

    // The duplicate is registered under its own new identifier, not under the original's.
    const auto duplicate = profile.duplicate(m_provider);
    EXPECT_TRUE(savedCustomRuleSelection().contains(*duplicate.blockerProfileID()));
}

TEST_F(AppStateProviderTest, RemoveForgetsTheSelectionAndSaves)
{
    const auto profile = BlockerProfile::createNew(m_provider);
    profile.remove(m_provider);
    // Removing drops only that profile's entry, leaving the defaultProfile one.
    EXPECT_EQ(savedCustomRuleSelection(), (PlistDictionary{{"defaultProfile", ""}}));

    // A profile without an entry changes nothing but still saves the state.
    AppState::sharedInstance().update([](AppStateData& data) { data.rated = 1; });
    // Setting rated first lets the saved file show whether this removal saved the state, even
    // though it had no entry to drop.
    BlockerProfile unknown;
    unknown.setBlockerProfileID("unknown");
    unknown.remove(m_provider);
    const auto saved = savedState();
    EXPECT_EQ(saved.rated, 1);
    // Only the defaultProfile entry is left, so the unknown identifier added nothing.
    EXPECT_EQ(saved.restoration.find("crSelection")->get<PlistDictionary>()->size(), 1u);
}

TEST_F(AppStateProviderTest, CustomRuleCounterCountsUpPerProfileAndSaves)
{
    // The counter hands out its current value and then counts up, per profile: a1b2c3d4e5 starts
    // at 0 and gives 0 then 1, so 2 is saved.
    EXPECT_EQ(CustomRule::getCustomRuleCounter("a1b2c3d4e5", m_provider), 0);
    EXPECT_EQ(CustomRule::getCustomRuleCounter("a1b2c3d4e5", m_provider), 1);
    // defaultProfile's counter already reads 1 in a fresh state, so it gives 1 and saves 2.
    EXPECT_EQ(CustomRule::getCustomRuleCounter("defaultProfile", m_provider), 1);
    EXPECT_EQ(savedState().crCounter, (PlistDictionary{{"defaultProfile", 2}, {"a1b2c3d4e5", 2}}));
}

TEST_F(AppStateProviderTest, SyncLanguagesAndStatisticsComeFromTheState)
{
    EXPECT_FALSE(m_provider.checkCloudStatus());
    // With sync off and no languages chosen, the rule set holds only its first entry; switching a
    // language on adds the second.
    EXPECT_EQ(m_provider.activeLanguageRuleSet(), "(1)");
    AppState::sharedInstance().update([](AppStateData& data) {
        data.preferences.set("syncStatus", 1);
        data.preferences.set("languages", PlistDictionary{{"ar", true}});
    });
    EXPECT_TRUE(m_provider.checkCloudStatus());
    EXPECT_EQ(m_provider.activeLanguageRuleSet(), "(1,2)");

    // Each built-in switch name maps to its statistic; a name the provider does not know gives no
    // value rather than zero.
    const struct {
        const char* switchName;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"atAds", qm::kBuiltInRuleCounts[0]},
        {"smBannerHide", qm::kBuiltInRuleCounts[6]},
        {"wrSVGs", 1},
        {"unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_provider.ruleStatistic(c.switchName), c.expected) << c.switchName;
    }
}

} // namespace
