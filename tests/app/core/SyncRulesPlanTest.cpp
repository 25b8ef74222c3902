// What the hub plans for the changes of a sync pass.

#include "app/core/SyncRulesPlan.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using qm::BlockerProfile;
using qm::BlockerProfilePtr;
using qm::CustomRule;
using qm::CustomRulePtr;
using qm::SWCloudSync;
using Strings = std::vector<std::string>;
using Ids = std::set<std::string>;

// An empty change function is skipped, leaving a profile with only its ID.
BlockerProfilePtr profile(const std::string& blockerProfileID,
                          const std::function<void(BlockerProfile&)>& change = {})
{
    auto made = std::make_shared<BlockerProfile>();
    made->setBlockerProfileID(blockerProfileID);
    if (change) {
        change(*made);
    }
    return made;
}

// active defaults to 1; passing 0 builds an inactive rule, which changes whether the plan asks for
// a reload.
CustomRulePtr rule(const std::string& ruleID, const std::string& blockerProfileID,
                   std::int64_t active = 1)
{
    auto made = std::make_shared<CustomRule>();
    made->setRuleID(ruleID);
    made->setBlockerProfileID(blockerProfileID);
    made->setActive(active);
    return made;
}

// The defaults describe the plan when nothing changed: "p1" stays active, and nothing is removed,
// regenerated, reloaded or refreshed. Each case overrides only the fields it changes, using
// designated initializers.
struct Expected {
    Strings removed{};
    bool activateDefault = false;
    std::string activeProfileID = "p1";
    Ids regenerated{};
    bool reload = false;
    bool refreshLists = false;
    bool takesActiveProfile = false;
    Strings unsafe{};
};

struct PlanCase {
    const char* name;
    std::function<void(SWCloudSync&)> changes;
    Expected expected;
    // What the lookup reports as the active profile's rule IDs stored now. A deleted ID found here
    // counts as the active profile's rule.
    Strings storedActiveRuleIDs = {};
};

TEST(SyncRulesPlanTest, ChangesDecideFilesRecompilationReloadAndLists)
{
    // The active profile as it stood when the pass began. Cases that change "p1" are compared
    // against it.
    const auto before = profile("p1");
    const PlanCase cases[] = {
        {"nothing changed", [](SWCloudSync&) {}, {}},
        {"the active profile deleted",
         [](SWCloudSync& info) { info.deletedBlockerProfileIDs = {"p1"}; },
         {.removed = {"p1"},
          .activateDefault = true,
          .activeProfileID = "defaultProfile",
          .regenerated = {"defaultProfile"},
          .reload = true,
          .refreshLists = true}},
        {"another profile deleted",
         [](SWCloudSync& info) { info.deletedBlockerProfileIDs = {"p2"}; },
         {.removed = {"p2"}, .refreshLists = true}},
        {"an identifier that cannot name a file",
         [](SWCloudSync& info) { info.deletedBlockerProfileIDs = {"../p1"}; },
         {.refreshLists = true, .unsafe = {"../p1"}}},
        {"a profile added",
         [](SWCloudSync& info) { info.addedBlockerProfiles = {profile("p2")}; },
         {.regenerated = {"p2"}, .refreshLists = true}},
        {"the active profile's switch changed",
         [](SWCloudSync& info) {
             // A switch change on the active profile calls for a reload and hands over the
             // profile. The name-only merge below regenerates and refreshes the lists without a
             // reload.
             info.updatedBlockerProfiles = {profile("p1", [](auto& p) { p.setAtAds(1); })};
         },
         {.regenerated = {"p1"}, .reload = true, .refreshLists = true, .takesActiveProfile = true}},
        {"the active profile merged, its name only",
         [](SWCloudSync& info) {
             info.mergedBlockerProfiles = {profile("p1", [](auto& p) { p.setName("Renamed"); })};
         },
         {.regenerated = {"p1"}, .refreshLists = true, .takesActiveProfile = true}},
        {"an inactive rule added to the active profile",
         [](SWCloudSync& info) { info.addedCustomRules = {rule("r1", "p1", 0)}; },
         {.regenerated = {"p1"}}},
        {"an active rule added to the active profile",
         [](SWCloudSync& info) { info.addedCustomRules = {rule("r1", "p1")}; },
         {.regenerated = {"p1"}, .reload = true}},
        {"a rule of another profile updated",
         [](SWCloudSync& info) { info.updatedCustomRules = {rule("r1", "p2")}; },
         {.regenerated = {"p2"}}},
        {"an inactive rule of the active profile merged",
         [](SWCloudSync& info) { info.mergedCustomRules = {rule("r1", "p1", 0)}; },
         {.regenerated = {"p1"}, .reload = true}},
        {"a rule the active profile had before deleted",
         [](SWCloudSync& info) {
             // r1 was active in the active profile before the pass, so its deletion regenerates
             // "p1" and reloads it. "r9" is found through the stored lookup instead. "r5" is in
             // neither, so its deletion plans nothing.
             info.activeCustomRuleIDs = {"r1"};
             info.deletedCustomRuleIDs = {"r1"};
         },
         {.regenerated = {"p1"}, .reload = true}},
        {"a rule the active profile holds now deleted",
         [](SWCloudSync& info) { info.deletedCustomRuleIDs = {"r9"}; },
         {.regenerated = {"p1"}, .reload = true},
         {"r9"}},
        {"a rule of another profile deleted",
         [](SWCloudSync& info) { info.deletedCustomRuleIDs = {"r5"}; },
         {},
         {"r9"}},
        {"a rule naming a profile that cannot name a file",
         [](SWCloudSync& info) { info.addedCustomRules = {rule("r1", "../p2")}; },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SWCloudSync info;
        info.activeBlockerProfile = before;
        c.changes(info);
        // The lookup may only be asked about the active profile "p1". A call with any other ID
        // fails the case.
        const auto plan = qm::planSyncRules(info, "p1", [&](const std::string& blockerProfileID) {
            EXPECT_EQ(blockerProfileID, "p1");
            return c.storedActiveRuleIDs;
        });
        // Unsafe IDs such as "../p1" are reported apart, never removed. They still refresh the
        // lists but do not trigger activating the default profile.
        EXPECT_EQ(plan.removedProfileIDs, c.expected.removed);
        EXPECT_EQ(plan.unsafeProfileIDs, c.expected.unsafe);
        EXPECT_EQ(plan.activateDefaultProfile, c.expected.activateDefault);
        EXPECT_EQ(plan.activeProfileID, c.expected.activeProfileID);
        EXPECT_EQ(plan.regeneratedProfileIDs, c.expected.regenerated);
        EXPECT_EQ(plan.reloadActiveProfile, c.expected.reload);
        EXPECT_EQ(plan.refreshProfileLists, c.expected.refreshLists);
        // The plan carries a profile only when the active profile itself was updated or merged.
        EXPECT_EQ(plan.activeProfile != nullptr, c.expected.takesActiveProfile);
    }
}

TEST(SyncRulesPlanTest, TheRulesToNameAreTheTurnedOffOnesAmongTheAddedAndUpdated)
{
    SWCloudSync info;
    info.addedCustomRules = {rule("a1", "p1", 0), rule("a2", "p1")};
    info.updatedCustomRules = {rule("u1", "p2", 0)};
    info.mergedCustomRules = {rule("m1", "p1", 0)};
    // "gone" matches no rule, and "m1" is skipped because merged rules are local. The result
    // follows added then updated order, so "a1" comes before "u1" although "u1" is listed first
    // here.
    info.turnedOffCustomRuleIDs = {"u1", "a1", "m1", "gone"};

    const auto plan = qm::planSyncRules(info, "p1", [](const std::string&) { return Strings(); });

    Strings named;
    for (const auto& turnedOff : plan.turnedOffRules) {
        named.push_back(turnedOff->ruleID().value_or(""));
    }
    EXPECT_EQ(named, (Strings{"a1", "u1"})) << "in arrival order; merged rules are local ones";
}

} // namespace
