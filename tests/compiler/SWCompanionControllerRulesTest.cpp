/*
 * Checks the rule-creating commands of the companion controller using a fixture that stores a
 * shared status row and makes a companion. The fixture then reads back the shared rules, the
 * compiled rules of the active profile and the count of posted signals. The parameterised test
 * pairs each website command with each status scenario and checks how far the command goes: a
 * shared row, a merge into the compiled store, a post and the completion. The plain tests cover
 * pages without a host, hosts in ASCII form, parsing of the per-action domain status, the lookup
 * of a host in compiled rules, and rules built from picked elements. The last suite locks the
 * shared store while a command runs and checks that nothing changes.
 */
#include "CompanionTestSupport.h"
#include "model/Generator.h"
#include "support/CompletionRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <gmock/gmock.h>

namespace {

using qm::BlockerAction;
using qm::SWCompanionController;
using qm::SWDataElement;
using qmtest::CompanionTest;
using qmtest::kActiveProfile;
using testing::ElementsAre;

using Recorder = qmtest::CompletionRecorder<std::optional<platform::Error>>;
using WebsiteCommand = void (SWCompanionController::*)(std::string_view,
                                                       SWCompanionController::Completion);

// The page whose host every website command turns into a rule; the path and query do not reach the
// rule, which holds only kHost.
constexpr char kPageURL[] = "https://www.example.com/news/today?ref=1";
constexpr char kHost[] = "www.example.com";

// Pairs a website command with the action its rules carry, so one test body can run any of the
// three and find its rules by action.
struct Command {
    const char* name;
    BlockerAction action;
    WebsiteCommand run;
};

// The three website commands; their order here differs from the entry order of domainStatus, which
// domainStatusFor maps on its own.
const Command kCommands[] = {
    {"Block", BlockerAction::blockWebsites, &SWCompanionController::createBlockWebsiteCustomRule},
    {"Secure", BlockerAction::secureWebsites,
     &SWCompanionController::createSecureWebsiteCustomRule},
    {"Allow", BlockerAction::allowWebsites, &SWCompanionController::createAllowWebsiteCustomRule},
};

// `domainStatus` with the action's entry set and the others at 9, a value
// that drops the rule, so that reading the wrong entry shows.
std::string domainStatusFor(BlockerAction action, const std::string& value)
{
    std::vector<std::string> entries(3, "9");
    // Entry order is block, allow, secure: for secureWebsites and "1" the result is "9,9,1", and
    // for allowWebsites and "-1" it is "9,-1,9".
    const auto index = action == BlockerAction::blockWebsites   ? 0
                       : action == BlockerAction::allowWebsites ? 1
                                                                : 2;
    entries[index] = value;
    return entries[0] + "," + entries[1] + "," + entries[2];
}

// One status scenario and what a website command should leave behind under it.
struct Scenario {
    const char* name;
    // The action's website-rule status; none: no status row at all.
    std::optional<std::string> status;
    // The status row is stored only after the companion was made, so it has no compiled store.
    bool noStore;
    // The profile's compiled store already has a rule of the action for a.com and b.com.
    bool compiledRule;
    // Rows expected in the shared store afterwards: one when the rule is kept for the main
    // application, none when the status is unknown or missing.
    std::size_t sharedRows;
    // Domains text of each compiled rule of the action; an existing rule gets the page's host put
    // in front, as in InForce.
    std::vector<std::string> compiledDomains;
    // Signals posted; Inactive stores its row without a post.
    int posts;
    // Times the completion runs; every scenario expects exactly one.
    int completions;
};

const Scenario kScenarios[] = {
    {"NoRule", "-1", false, false, 1, {kHost}, 1, 1},
    {"Inactive", "0", false, false, 1, {}, 0, 1},
    {"InForce", "1", false, true, 1, {"www.example.com,a.com,b.com"}, 1, 1},
    {"InForceNotCompiled", "1", false, false, 1, {kHost}, 1, 1},
    {"NoRuleNoStore", "-1", true, false, 1, {}, 1, 1},
    {"InForceNoStore", "1", true, false, 1, {}, 1, 1},
    {"UnknownStatus", "9", false, false, 0, {}, 1, 1},
    {"NoRecord", std::nullopt, false, false, 0, {}, 0, 1},
};

// Lets gtest print the command's name for a failing parameter instead of the struct's raw bytes.
void PrintTo(const Command& command, std::ostream* stream)
{
    *stream << command.name;
}

// Same for a scenario.
void PrintTo(const Scenario& scenario, std::ostream* stream)
{
    *stream << scenario.name;
}

// Each test gets one command and one scenario from the Combine below.
class WebsiteCommandTest : public CompanionTest,
                           public testing::WithParamInterface<std::tuple<Command, Scenario>> {};

TEST_P(WebsiteCommandTest, RowsMergesAndPosts)
{
    // Named, not bound: the lambdas below capture them.
    const Command& command = std::get<0>(GetParam());
    const Scenario& scenario = std::get<1>(GetParam());
    // The ID the seeded compiled rule and every rule checked below must carry for this action and
    // profile.
    const auto ruleID = qm::Generator::customRuleID(command.action, kActiveProfile);
    if (scenario.compiledRule) {
        qm::SWProfileRule existing;
        existing.setRuleID(ruleID);
        existing.setAction(command.action);
        existing.setFilter(".*");
        existing.setDomains("a.com,b.com");
        EXPECT_STORED(qm::SWProfileDatabase(kActiveProfile).addProfileRules({existing}));
    }
    // Stores the status row only when the scenario has one; it runs either before or after
    // makeCompanion, depending on noStore.
    const auto store = [&] {
        if (scenario.status) {
            storeSharedData(domainStatusFor(command.action, *scenario.status));
        }
    };
    // Stored first, the row is read while the companion is set up, which then opens the profile's
    // compiled store.
    if (!scenario.noStore) {
        store();
    }
    const auto companion = makeCompanion();
    // Stored after, the row reaches the companion only through setSharedData, and the compiled
    // store stays unopened, as the assertion shows.
    if (scenario.noStore) {
        store();
        companion->setSharedData(m_sharedDatabase.getSharedData());
        ASSERT_EQ(companion->activeDatabase(), nullptr);
    }

    const Recorder completion;
    ((*companion).*command.run)(kPageURL, completion.handler());

    // Stops here if the count is off, so the checks that follow read a completion that happened.
    ASSERT_EQ(completion.callCount(), scenario.completions);
    if (scenario.completions > 0) {
        // Without a status row the command fails.
        EXPECT_EQ(std::get<0>(completion.arguments()).has_value(), !scenario.status);
    }
    EXPECT_EQ(postsSoFar(), scenario.posts);
    // Each shared row must describe a custom rule for this profile: the host as its only domain, a
    // match-everything filter, active and unnamed.
    const auto shared = sharedRules();
    ASSERT_EQ(shared.size(), scenario.sharedRows);
    if (!shared.empty()) {
        const auto& rule = shared.front();
        EXPECT_EQ(rule.ruleID(), ruleID);
        EXPECT_EQ(rule.blockerProfileID(), kActiveProfile);
        EXPECT_EQ(rule.blocker(), qm::BlockerType::custom);
        EXPECT_EQ(rule.action(), command.action);
        EXPECT_EQ(rule.filter(), ".*");
        EXPECT_EQ(rule.domains(), kHost);
        EXPECT_EQ(rule.domainType(), qm::BlockerDomainType::specifiedWebsites);
        EXPECT_EQ(rule.active(), 1);
        EXPECT_EQ(rule.ruleName(), "");
        EXPECT_EQ(rule.filterInfo(), qm::FilterInfo::contains);
    }
    std::vector<std::string> compiledDomains;
    for (const auto& rule : compiledRules(command.action)) {
        EXPECT_EQ(rule.ruleID(), ruleID);
        EXPECT_EQ(rule.filter(), ".*");
        compiledDomains.push_back(rule.domains().value_or("<none>"));
    }
    // Empty when the action's status is 0, when there was no compiled store, or when no rule was
    // kept.
    EXPECT_EQ(compiledDomains, scenario.compiledDomains);
}

// Crosses the three commands with the eight scenarios into 24 tests, each named by joining the two
// names, for example BlockNoRule or AllowInForceNoStore.
INSTANTIATE_TEST_SUITE_P(Statuses, WebsiteCommandTest,
                         testing::Combine(testing::ValuesIn(kCommands),
                                          testing::ValuesIn(kScenarios)),
                         [](const auto& paramInfo) {
                             return std::string(std::get<0>(paramInfo.param).name) +
                                    std::get<1>(paramInfo.param).name;
                         });

class SWCompanionControllerRulesTest : public CompanionTest {};

TEST_F(SWCompanionControllerRulesTest, PageWithoutHostMakesNoWebsiteRule)
{
    storeSharedData();
    const auto companion = makeCompanion();
    // An empty page, a page with no host part, a bare name without a scheme and a file path: none
    // of them yields a host.
    for (const char* page : {"", "about:blank", "example.com", "file:///tmp/page.html"}) {
        const Recorder completion;
        companion->createBlockWebsiteCustomRule(page, completion.handler());
        // Streaming the page names the failing input in the message.
        ASSERT_EQ(completion.callCount(), 1) << page;
        EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt) << page;
    }
    EXPECT_EQ(postsSoFar(), 0);
    EXPECT_TRUE(sharedRules().empty());
    EXPECT_TRUE(compiledRules(BlockerAction::blockWebsites).empty());
}

TEST_F(SWCompanionControllerRulesTest, WebsiteRuleNamesTheHostInItsAsciiForm)
{
    storeSharedData();
    const auto companion = makeCompanion();
    // The literal is split because a hex escape takes every hex digit after it, and the "c" would
    // otherwise join the escape; the host is non-ASCII UTF-8.
    companion->createSecureWebsiteCustomRule("https://b\xC3\xBC"
                                             "cher.example/",
                                             [](auto) {});
    EXPECT_THAT(sharedRules(), testing::SizeIs(1));
    // The rule stores the punycode form of the host, not its UTF-8 bytes.
    EXPECT_EQ(sharedRules().front().domains(), "xn--bcher-kva.example");
}

TEST_F(SWCompanionControllerRulesTest, DomainStatusOfEachAction)
{
    // "1,0": a missing third entry gives -1. "+1,-0,x": a plus sign and -0 are accepted, text is
    // not. " 1,1 ,1.0": spaces and decimals are rejected. The next case rejects doubled signs and
    // a value too large for 64 bits. "7,,-5": an empty entry gives -1, and values are not limited
    // to -1, 0 and 1.
    const struct {
        const char* domainStatus;
        std::int64_t block;
        std::int64_t allow;
        std::int64_t secure;
    } cases[] = {
        {"1,0", 1, 0, -1},
        {"1,0,-1", 1, 0, -1},
        {"0,1,1", 0, 1, 1},
        {"+1,-0,x", 1, 0, -1},
        {"", -1, -1, -1},
        {" 1,1 ,1.0", -1, -1, -1},
        {"+-1,--1,99999999999999999999", -1, -1, -1},
        {"7,,-5", 7, -1, -5},
    };
    storeSharedData();
    const auto companion = makeCompanion();
    for (const auto& c : cases) {
        // Each case changes only the domainStatus of a copy of the stored row and hands that copy
        // to the companion; the stored row is not rewritten.
        auto data = m_sharedDatabase.getSharedData();
        data->setDomainStatus(c.domainStatus);
        companion->setSharedData(std::move(data));
        EXPECT_EQ(companion->getSharedDomainStatus(BlockerAction::blockWebsites), c.block)
            << c.domainStatus;
        EXPECT_EQ(companion->getSharedDomainStatus(BlockerAction::allowWebsites), c.allow)
            << c.domainStatus;
        EXPECT_EQ(companion->getSharedDomainStatus(BlockerAction::secureWebsites), c.secure)
            << c.domainStatus;
        // blockContent has no entry, so it is -1 for every string.
        EXPECT_EQ(companion->getSharedDomainStatus(BlockerAction::blockContent), -1)
            << c.domainStatus;
    }
    // With no shared data at all, every action reads as -1, as for a missing entry.
    companion->setSharedData(std::nullopt);
    EXPECT_EQ(companion->getSharedDomainStatus(BlockerAction::blockWebsites), -1);
}

TEST_F(SWCompanionControllerRulesTest, WebsiteExistsOnlyInTheFirstCompiledRule)
{
    // A companion made before any status row has no compiled store to look in.
    EXPECT_FALSE(makeCompanion()->checkWebsiteExists("a.com", BlockerAction::blockWebsites));
    storeSharedData();
    const auto companion = makeCompanion();
    // An empty compiled store holds no website.
    EXPECT_FALSE(companion->checkWebsiteExists("a.com", BlockerAction::blockWebsites));

    qm::SWProfileRule first;
    first.setAction(BlockerAction::blockWebsites);
    first.setFilter(".*");
    first.setDomains("*star.com,a.com,B.com");
    // Copied, so it has the same action; only its filter and domains differ.
    qm::SWProfileRule second = first;
    second.setFilter("z");
    second.setDomains("later.com");
    // The rule holding later.com is added before the one holding a.com, yet later.com is not found
    // while a.com is.
    EXPECT_STORED(companion->activeDatabase()->addProfileRules({second, first}));

    // Domains match whole and case-sensitively: B.com matches but b.com does not. star.com does
    // not match *star.com, and the entry *star.com itself is not found either. The empty host
    // matches nothing.
    const struct {
        const char* host;
        bool exists;
    } cases[] = {{"a.com", true},      {"B.com", true},      {"b.com", false}, {"star.com", false},
                 {"*star.com", false}, {"later.com", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(companion->checkWebsiteExists(c.host, BlockerAction::blockWebsites), c.exists)
            << c.host;
    }
    // a.com is stored under blockWebsites only, so another action finds nothing.
    EXPECT_FALSE(companion->checkWebsiteExists("a.com", BlockerAction::allowWebsites));
}

TEST_F(SWCompanionControllerRulesTest, VisualRulesArePendingAndCompiled)
{
    // All three website entries are 1.
    storeSharedData("1,1,1");
    const auto companion = makeCompanion();
    // Each entry has nine strings: location, tag, selector, source and current source, then the
    // parent's four fields; the host given here replaces the location. The div has a selector, the
    // img a source, the video neither.
    const std::vector<SWDataElement> elements = SWDataElement::elementsFromMessageData(
        platform::PlistValue(platform::PlistArray{
            platform::PlistArray{"", "div", "div.ad", "", "", "body", "", "", ""},
            platform::PlistArray{"", "img", "", "https://cdn.a.com/x.png", "", "div", "", "", ""},
            platform::PlistArray{"", "video", "", "", "", "div", "", "", ""},
        }),
        kHost);
    const Recorder completion;
    companion->createVisualCustomRules(elements, completion.handler());

    ASSERT_EQ(completion.callCount(), 1);
    EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt);
    EXPECT_EQ(postsSoFar(), 1);
    const auto shared = sharedRules();
    // Two rows, because the video has neither a selector nor a source and gives no rule.
    ASSERT_EQ(shared.size(), 2u);
    for (const auto& rule : shared) {
        EXPECT_EQ(rule.blockerProfileID(), kActiveProfile);
        EXPECT_EQ(rule.domains(), kHost);
    }
    // The element with a selector becomes a hide rule on that selector.
    const auto hidden = compiledRules(BlockerAction::hideContent);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].selector(), "div.ad");
    const auto blocked = compiledRules(BlockerAction::blockContent);
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].filter(), "^[^:]+://+([^:/]+\\.)?cdn\\.a\\.com/x\\.png");
    EXPECT_EQ(blocked[0].filterSensitive(), 1);
}

TEST_F(SWCompanionControllerRulesTest, VisualCommandWithoutRulesStillPosts)
{
    storeSharedData();
    const auto companion = makeCompanion();
    const Recorder completion;
    // Two strings make an empty element, which gives no rule; the command still completes once and
    // posts once.
    companion->createVisualCustomRules({SWDataElement({"too", "few"})}, completion.handler());
    EXPECT_EQ(completion.callCount(), 1);
    EXPECT_EQ(postsSoFar(), 1);
    EXPECT_TRUE(sharedRules().empty());
}

// The shared store is held by the other program past its busy time-out.
class CompanionRefusedRulesTest : public CompanionTest {
protected:
    // gtest calls this once before the suite's first test, so the store fault seam is in place for
    // every case below.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }
};

// Rules the shared store refuses would never reach the main application: the
// command fails, and nothing is kept, compiled, merged or signalled.
TEST_F(CompanionRefusedRulesTest, RulesTheSharedStoreRefusesFailTheCommandAndChangeNothing)
{
    using Run = std::function<void(SWCompanionController&, const Recorder&)>;
    // Kept in a variable because two cases run the same command.
    const Run blockWebsite = [](SWCompanionController& companion, const Recorder& completion) {
        companion.createBlockWebsiteCustomRule(kPageURL, completion.handler());
    };
    // Each case names a command, the domain status it runs under, and whether a compiled block
    // rule for a.com exists beforehand.
    const struct {
        const char* name;
        const char* domainStatus;
        bool compiledRule;
        Run command;
    } cases[] = {
        {"a new website rule", "-1,-1,-1", false, blockWebsite},
        {"a host for the compiled website rule", "1,-1,-1", true, blockWebsite},
        {"picked elements", "-1,-1,-1", false,
         [](SWCompanionController& companion, const Recorder& completion) {
             companion.createVisualCustomRules(
                 SWDataElement::elementsFromMessageData(
                     platform::PlistValue(platform::PlistArray{
                         platform::PlistArray{"", "div", "div.ad", "", "", "body", "", "", ""}}),
                     kHost),
                 completion.handler());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qm::SWProfileDatabase compiled(kActiveProfile);
        // Cleared at the start of each case so rules left by an earlier case do not show.
        EXPECT_STORED(compiled.removeAllProfileRules());
        if (c.compiledRule) {
            qm::SWProfileRule existing;
            existing.setRuleID(
                qm::Generator::customRuleID(BlockerAction::blockWebsites, kActiveProfile));
            existing.setAction(BlockerAction::blockWebsites);
            existing.setFilter(".*");
            existing.setDomains("a.com");
            EXPECT_STORED(compiled.addProfileRules({existing}));
        }
        // A fresh status row per case, stored before makeCompanion so that the companion opens its
        // compiled store.
        storeSharedData(c.domainStatus);
        const auto companion = makeCompanion();

        const Recorder completion;
        {
            // The lock is held only while the command runs and is released at the closing brace,
            // so the checks below can read the store.
            const qmtest::ScopedStoreLock lock(m_sharedDatabase.path());
            ASSERT_TRUE(lock.held());
            c.command(*companion, completion);
        }

        ASSERT_EQ(completion.callCount(), 1);
        const auto error = std::get<0>(completion.arguments());
        ASSERT_TRUE(error);
        // The one error the companion reports when the shared store refuses the rows.
        EXPECT_EQ(*error, qm::companionError(qm::CompanionError::notStored));
        EXPECT_TRUE(sharedRules().empty());
        std::vector<std::string> compiledDomains;
        for (const auto& rule : compiledRules(BlockerAction::blockWebsites)) {
            compiledDomains.push_back(rule.domains().value_or(""));
        }
        // The seeded rule keeps "a.com" alone: the host was not merged into it.
        EXPECT_EQ(compiledDomains,
                  c.compiledRule ? std::vector<std::string>{"a.com"} : std::vector<std::string>{});
        EXPECT_TRUE(compiledRules(BlockerAction::hideContent).empty());
    }
    // Counted over all three cases, so no case posted.
    EXPECT_EQ(postsSoFar(), 0);
}

} // namespace
