/*
 * Checks that a rule body, from blocker through domains, moves unchanged between CustomRule,
 * SWSharedCustomRule and SWProfileRule while the ID and the active state stay behind. Also checks
 * that isActive treats only 0 as inactive for both rule kinds.
 */
#include "model/RuleBody.h"

#include "model/CustomRule.h"
#include "model/SWProfileRule.h"
#include "model/SWSharedCustomRule.h"

#include <tuple>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;

auto bodyOf(const qm::RuleBody& body)
{
    // A tuple of every body field, so that two bodies compare in one step.
    return std::make_tuple(body.blocker(), body.action(), body.selector(), body.filter(),
                           body.resources(), body.loads(), body.domainType(), body.domains());
}

TEST(RuleBodyTest, ABodyPassesWholeAndAloneBetweenRecords)
{
    qm::CustomRule custom;
    custom.setBlocker(BlockerType::banners);
    custom.setAction(BlockerAction::hideContent);
    custom.setSelector(".banner");
    custom.setFilter("ads");
    custom.setResources("image");
    custom.setLoads("third-party");
    custom.setDomainType(BlockerDomainType::exceptWebsites);
    custom.setDomains("example.com");
    custom.setRuleID("r1");
    custom.setActive(0);

    qm::SWSharedCustomRule shared;
    // Only the body crosses: the shared rule's ruleID stays empty and its active stays 1, despite
    // the source's r1 and 0.
    shared.setBody(custom.body());
    EXPECT_EQ(bodyOf(shared), bodyOf(custom));
    EXPECT_EQ(shared.ruleID(), "");
    EXPECT_EQ(shared.active(), 1);

    qm::SWProfileRule compiled;
    compiled.setBody(shared.body());
    EXPECT_EQ(bodyOf(compiled), bodyOf(custom));
}

TEST(RuleBodyTest, ARuleIsActiveUnlessItsActiveIsZero)
{
    const struct {
        std::int64_t active;
        bool isActive;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const auto& c : cases) {
        qm::CustomRule custom;
        custom.setActive(c.active);
        qm::SWSharedCustomRule shared;
        shared.setActive(c.active);
        EXPECT_EQ(qm::isActive(custom), c.isActive) << c.active;
        EXPECT_EQ(qm::isActive(shared), c.isActive) << c.active;
    }
}

} // namespace
