/*
 * Builds the shared rule-controller fixture over fresh stores: settings whose statistics come from
 * the built-in counts, helpers that store profiles and custom rules, each in one transaction on
 * the database queue, and readers of a profile's compiled store. runJob submits a reload job and
 * pumps the main queue until its completion is called. waitForJobs returns once the rule queue has
 * run everything queued before it. ReloadActivityRecorder keeps the status carried by each
 * reload-activity notification, in the order the notifications were posted.
 */
#include "RuleControllerFixture.h"

#include "CompilerTestSupport.h"
#include "compiler/RuleFamily.h"
#include "platform/MainQueue.h"
#include "rules/BuiltInRuleStats.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"

namespace qmtest {

using qm::ReloadType;

namespace {

void switchOn(qm::BlockerProfile& profile, ReloadType family)
{
    // FAIL() returns from this void function, so a reload type without a switch, such as profile,
    // customRules or none, fails the calling test.
    switch (family) {
    case ReloadType::atAds:
        return profile.setAtAds(1);
    case ReloadType::atAdHide:
        return profile.setAtAdHide(1);
    case ReloadType::atTracking:
        return profile.setAtTracking(1);
    case ReloadType::smMedia:
        return profile.setSmMedia(1);
    case ReloadType::smMediaHide:
        return profile.setSmMediaHide(1);
    case ReloadType::smBanner:
        return profile.setSmBanner(1);
    case ReloadType::smBannerHide:
        return profile.setSmBannerHide(1);
    case ReloadType::wrImages:
        return profile.setWrImages(1);
    case ReloadType::wrMedia:
        return profile.setWrMedia(1);
    case ReloadType::wrScripts:
        return profile.setWrScripts(1);
    case ReloadType::wrStylesheets:
        return profile.setWrStylesheets(1);
    case ReloadType::wrSVGs:
        return profile.setWrSVGs(1);
    default:
        FAIL() << "no switch for reload type " << qm::rawValue(family);
    }
}

} // namespace

TestRuleSettings::TestRuleSettings()
{
    for (const auto& family : qm::ruleFamilies()) {
        const auto group = qm::builtInRuleGroup(family.reloadType);
        // Built-in groups are numbered from 1, so group g reads kBuiltInRuleCounts[g - 1]. A
        // family without a group counts 1, its single web-resource rule.
        statistics[std::string(family.switchName)] =
            group ? qm::kBuiltInRuleCounts[static_cast<std::size_t>(*group - 1)] : 1;
    }
}

std::optional<std::int64_t> TestRuleSettings::ruleStatistic(std::string_view switchName) const
{
    // The std::less<> comparator lets a string_view search the map directly; an absent name gives
    // nullopt.
    const auto found = statistics.find(switchName);
    return found == statistics.end() ? std::nullopt : std::optional(found->second);
}

RuleControllerFixture::RuleControllerFixture() = default;

RuleControllerFixture::~RuleControllerFixture()
{
    // Jobs still queued finish before the stores go.
    m_controller.reset();
}

void RuleControllerFixture::makeController(qm::RuleController::BlockerReloader reloader,
                                           double reloadWaitSeconds)
{
    // emplace destroys any earlier controller before building the new one, so a test may replace
    // the fixture's controller with one over another reloader.
    m_controller.emplace(*m_database, *m_rules, m_settings, std::move(reloader), reloadWaitSeconds);
}

qm::BlockerProfilePtr
RuleControllerFixture::storeProfile(const std::string& blockerProfileID,
                                    std::initializer_list<ReloadType> families)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(blockerProfileID);
    profile->setName("Profile " + blockerProfileID);
    for (const auto family : families) {
        switchOn(*profile, family);
    }
    // The profile is written on the database's own queue, inside one transaction; EXPECT_STORED
    // flags any step that fails without stopping the test.
    m_database->queue().sync([&] {
        EXPECT_STORED(m_database->beginTransaction());
        EXPECT_STORED(m_database->addBlockerProfiles({profile}, false));
        EXPECT_STORED(m_database->commitTransaction());
    });
    return profile;
}

qm::CustomRulePtr RuleControllerFixture::customRule(const std::string& ruleID,
                                                    const std::string& profileID,
                                                    const std::string& filter, bool active)
{
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setRuleID(ruleID);
    rule->setBlockerProfileID(profileID);
    rule->setRuleName("Rule " + ruleID);
    // Every rule made here blocks content; only its filter and its active flag differ between
    // tests.
    rule->setAction(qm::BlockerAction::blockContent);
    rule->setFilter(filter);
    rule->setActive(active ? 1 : 0);
    return rule;
}

void RuleControllerFixture::storeCustomRules(const std::vector<qm::CustomRulePtr>& rules)
{
    m_database->queue().sync([&] {
        EXPECT_STORED(m_database->beginTransaction());
        EXPECT_STORED(m_database->addCustomRules(rules, false));
        EXPECT_STORED(m_database->commitTransaction());
    });
}

void RuleControllerFixture::waitForJobs()
{
    // An empty block run synchronously returns only after every block queued before it has run.
    controller().ruleQueue().sync([] {});
}

bool RuleControllerFixture::runJob(const qm::BlockerProfile& profile, bool selected,
                                   ReloadType reloadType, qm::ReloadOperation reloadOperation,
                                   const std::vector<qm::CustomRulePtr>& customRules)
{
    const JobCompletion completion;
    controller().reloadProfileRules(profile, selected, reloadType, reloadOperation, customRules,
                                    completion.handler());
    return pumpUntilCompleted(completion);
}

bool RuleControllerFixture::pumpUntilCompleted(const JobCompletion& completion)
{
    return platform::mainQueue().pumpUntil([&] { return completion.callCount() > 0; },
                                           qmtest::kBrowserWaitSeconds);
}

std::map<std::string, int> RuleControllerFixture::compiledRows(const std::string& blockerProfileID)
{
    qm::SWProfileDatabase store(blockerProfileID);
    std::map<std::string, int> rows;
    // Actions 1 to 8 are read one at a time. For a custom rule the kind is its filter, with none
    // read as empty, so a rule with only its ID set reads as "4/odd/". Otherwise action 2 gives
    // "hide" and any other action gives "block".
    for (std::int64_t action = 1; action <= 8; ++action) {
        const auto stored =
            store.getProfileRulesByAction(static_cast<qm::BlockerAction>(action)).value();
        for (const auto& rule : stored) {
            const auto kind = rule.blocker() == qm::BlockerType::custom ? rule.filter().value_or("")
                              : action == 2                             ? "hide"
                                                                        : "block";
            // Keys are counted, so a row stored twice shows as count 2 rather than collapsing.
            ++rows[std::to_string(qm::rawValue(rule.blocker())) + "/" + rule.ruleID() + "/" + kind];
        }
    }
    return rows;
}

ReloadActivityRecorder::ReloadActivityRecorder()
    : m_observation(platform::defaultCenter().addObserver(
          std::string(qm::RuleController::kReloadActivityNotification), nullptr,
          [this](const platform::Notification& notification) {
              // A notification without "status", or with any value other than 1, is recorded as
              // false. The mutex keeps statuses() from reading while a status is appended.
              const auto* status = notification.userInfo.find("status");
              std::lock_guard lock(m_mutex);
              m_statuses.push_back(status && status->integerValue() == 1);
          }))
{
}

std::vector<bool> ReloadActivityRecorder::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

} // namespace qmtest
