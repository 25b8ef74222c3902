/*
 * Checks Generator's identifiers, with the clock and the random source replaced through scoped
 * overrides. Rules of actions 3, 5 and 7 get a 40-digit identifier fixed by action and profile.
 * Every other rule, and every profile, gets a 10-digit identifier seeded by a prefix, the random
 * number and the time. That identifier changes from call to call unless both overrides are in
 * place.
 */
#include "model/Generator.h"

#include "platform/Clock.h"
#include "platform/Random.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::Generator;
using testing::MatchesRegex;

TEST(GeneratorTest, ListIdentifiersDependOnActionAndProfileOnly)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {3, "007fe967329adfc8159d4a231cf7bb40ff0593bc"},
        {5, "c7b9281159cf4048e72b802cacb089fd5c48e4d4"},
        {7, "ff657eb1f34d6dee70cdc68847fb294db020c4c0"},
    };
    for (const auto& [action, expected] : cases) {
        // Each call is made twice to show that the result does not change between calls.
        EXPECT_EQ(Generator::customRuleID(static_cast<BlockerAction>(action), "defaultProfile"),
                  expected);
        EXPECT_EQ(Generator::customRuleID(static_cast<BlockerAction>(action), "defaultProfile"),
                  expected);
    }
    // The profile takes part case-sensitively, and any changed character changes the identifier.
    const auto lower = Generator::customRuleID(BlockerAction::blockWebsites, "abc");
    EXPECT_NE(lower, Generator::customRuleID(BlockerAction::blockWebsites, "ABC"));
    EXPECT_NE(lower, Generator::customRuleID(BlockerAction::blockWebsites, "abd"));
}

TEST(GeneratorTest, NewIdentifiersHashRandomAndTimeSeeds)
{
    platform::ScopedClockOverride clock([] { return 1617181920.123456; });
    // With both sources fixed, the random value appears in the seed as six hex digits, 0a3f9c,
    // without its high byte.
    platform::ScopedRandomOverride random([] { return 0xff0a3f9cu; });
    // SHA-1 of "Profile.0a3f9c.1617181920.123456" and "CustomRule.0a3f9c.1617181920.123456"
    EXPECT_EQ(Generator::profileID(), "8b4451b993");
    EXPECT_EQ(Generator::customRuleID(), "c01d7ecef9");
    // blockContent is not one of the fixed-identifier actions, so even with a profile it takes the
    // seeded path and matches the call without arguments.
    EXPECT_EQ(Generator::customRuleID(BlockerAction::blockContent, "defaultProfile"), "c01d7ecef9");
}

TEST(GeneratorTest, SmallRandomNumbersKeepTheirLeadingZeros)
{
    platform::ScopedClockOverride clock([] { return 1617181920.123456; });
    // With 1, the six digits are zero-padded to 000001.
    platform::ScopedRandomOverride random([] { return 1u; });
    // SHA-1 of "CustomRule.000001.1617181920.123456"
    EXPECT_EQ(Generator::customRuleID(), "f0b05b65b0");
}

TEST(GeneratorTest, OtherActionsGiveNewShortIdentifiers)
{
    // Includes the out-of-range values 0, 9 and -5; all take the random path.
    for (const std::int64_t action : {1, 2, 4, 6, 8, 0, 9, -5}) {
        const auto first = Generator::customRuleID(static_cast<BlockerAction>(action), "p");
        const auto second = Generator::customRuleID(static_cast<BlockerAction>(action), "p");
        EXPECT_THAT(first, MatchesRegex("[0-9a-f]{10}")) << action;
        EXPECT_NE(first, second) << action;
    }
}

TEST(GeneratorTest, IdentifiersInTheSameMomentDifferByTheirRandomPart)
{
    // Only the clock is fixed, so the random part alone keeps the two identifiers apart.
    platform::ScopedClockOverride clock([] { return 1.5; });
    const auto first = Generator::profileID();
    const auto second = Generator::profileID();
    EXPECT_THAT(first, MatchesRegex("[0-9a-f]{10}"));
    EXPECT_THAT(second, MatchesRegex("[0-9a-f]{10}"));
    EXPECT_NE(first, second);
}

} // namespace
