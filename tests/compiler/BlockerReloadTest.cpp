// The whole blocking path: the reload writes the profile's list, the browser
// stand-in starts the real content-blocker extension, WebKit compiles what it
// hands over, and the completion comes back once on the main queue.

#include "compiler/BlockerReload.h"

#include "CompilerTestSupport.h"
#include "compiler/RuleListWriter.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/FileContents.h"
#include "platform/MainQueue.h"
#include "platform/Subprocess.h"
#include "platform/System.h"
#include "platform/UserDefaults.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "storage/SWProfileDatabase.h"
#include "support/CompletionRecorder.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/StoreFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using platform::Error;
using qm::BlockerAction;
using qm::BlockerReload;
using qmtest::makeProfileRule;
using ErrorCode = platform::browser_host::ErrorCode;

constexpr const char* kProfileID = "p1";
class BlockerReloadTest : public testing::Test {
protected:
    // Before the stores open: a store held by another connection then fails
    // as busy without the wait of its time-out.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    using Completion = qmtest::CompletionRecorder<std::optional<Error>>;

    void SetUp() override
    {
        m_main.pump();
        qmtest::addProfileRules(kProfileID,
                                {makeProfileRule(BlockerAction::blockContent, "ads\\.example"),
                                 makeProfileRule(BlockerAction::hideContent, ".*", ".banner")});
    }

    void runOn(platform::OperatingSystemVersion version)
    {
        m_system.emplace(platform::SystemFacts{.operatingSystemVersion = version});
    }

    static platform::UserDefaults groupDefaults()
    {
        return *platform::UserDefaults::suiteNamed(Bundle::kGroupIdentifier);
    }

    static std::int64_t reloadType() { return groupDefaults().integerForKey("blockerReloadType"); }

    void reload(const Completion& completion, qm::SWProfileDatabase* profileDatabase = nullptr)
    {
        BlockerReload::reloadBlockerRules(kProfileID, profileDatabase, completion.handler());
    }

    // The first answer was a success: the second request waits on the clock.
    bool secondRequestScheduled()
    {
        return m_main.pumpUntil([this] { return m_clock.waitingCount() == 1; },
                                qmtest::kBrowserWaitSeconds);
    }

    // Lets the delay pass up to a tenth of a second before its end, checks that
    // nothing was asked yet, then lets it end.
    void passTheDelay(double seconds)
    {
        m_clock.advance(seconds - 0.1);
        EXPECT_EQ(m_clock.waitingCount(), 1u);
        m_clock.advance(0.1);
        EXPECT_EQ(m_clock.waitingCount(), 0u);
    }

    // Waits for the completion on the main queue, then checks that it came
    // once and stays alone.
    std::optional<Error> completionError(const Completion& completion)
    {
        EXPECT_TRUE(m_main.pumpUntil([&] { return completion.callCount() > 0; },
                                     qmtest::kBrowserWaitSeconds));
        m_clock.advance(10);
        m_main.pump();
        EXPECT_EQ(completion.callCount(), 1);
        EXPECT_EQ(completion.callingThread(), std::this_thread::get_id());
        EXPECT_EQ(m_clock.waitingCount(), 0u);
        return completion.callCount() > 0 ? std::get<0>(completion.arguments())
                                          : Error{"none", 0, "no completion"};
    }

    // A full reload on this system that succeeds.
    void reloadSuccessfully(double delay)
    {
        const Completion completion;
        reload(completion);
        ASSERT_TRUE(secondRequestScheduled());
        passTheDelay(delay);
        EXPECT_EQ(completionError(completion), std::nullopt);
    }

    static std::string profileList()
    {
        return platform::readFileText(qmtest::ruleListFile(kProfileID),
                                      platform::kMaxRuleListFileSize)
            .value_or("<missing>");
    }

    static std::string emptyList()
    {
        return platform::readFileText(Bundle::resourceDirectory() / "empty.json",
                                      platform::kMaxRuleListFileSize)
            .value_or("<missing>");
    }

    qmtest::ScopedHome m_home;
    platform::ManualDispatchClock m_clock;
    platform::MainQueue& m_main = platform::mainQueue();
    std::optional<platform::ScopedSystemOverride> m_system;
};

constexpr const char* kExpectedList =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"ads\\.example"}},)"
    R"({"action":{"selector":".banner","type":"css-display-none"},"trigger":{"url-filter":".*"}}])";

TEST_F(BlockerReloadTest, FromMacOS11_5BothRequestsServeTheProfileList)
{
    runOn({12, 0, 0});
    const Completion completion;
    reload(completion);
    EXPECT_EQ(groupDefaults().stringForKey("activeProfileID"), kProfileID);
    EXPECT_EQ(reloadType(), 2);
    EXPECT_EQ(profileList(), kExpectedList);

    ASSERT_TRUE(secondRequestScheduled());
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
    EXPECT_EQ(completion.callCount(), 0);
    passTheDelay(2);

    EXPECT_EQ(completionError(completion), std::nullopt);
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
    EXPECT_EQ(reloadType(), 2);
}

TEST_F(BlockerReloadTest, BeforeMacOS11_5TheFirstRequestServesTheEmptyList)
{
    runOn({11, 4, 0});
    const Completion completion;
    reload(completion);

    ASSERT_TRUE(secondRequestScheduled());
    EXPECT_EQ(qmtest::appliedList(), emptyList());
    EXPECT_EQ(reloadType(), 2);
    passTheDelay(3);

    EXPECT_EQ(completionError(completion), std::nullopt);
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
}

TEST_F(BlockerReloadTest, RejectedListFailsWithTheBrowsersMessageAndKeepsTheAppliedList)
{
    runOn({12, 0, 0});
    reloadSuccessfully(2);
    // WebKit takes only ASCII patterns.
    qmtest::addProfileRules(
        kProfileID, {makeProfileRule(BlockerAction::stripCookies, "^https?://bücher\\.example/")});

    const Completion completion;
    reload(completion);
    const auto error = completionError(completion);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::ruleListInvalid));
    EXPECT_EQ(error->message, "Invalid or unsupported regular expression.");
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
}

TEST_F(BlockerReloadTest, FailedSecondRequestIsTheCompletionsError)
{
    runOn({11, 4, 0});
    qmtest::addProfileRules(
        kProfileID, {makeProfileRule(BlockerAction::stripCookies, "^https?://bücher\\.example/")});
    const Completion completion;
    reload(completion);

    ASSERT_TRUE(secondRequestScheduled());
    passTheDelay(3);
    const auto error = completionError(completion);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::ruleListInvalid));
    EXPECT_EQ(qmtest::appliedList(), emptyList());
}

TEST_F(BlockerReloadTest, FailedFirstRequestBeforeMacOS11_5StillLeavesTheProfileListType)
{
    runOn({11, 4, 0});
    const auto host = Bundle::helperExecutable("quillmere-browser-host");
    ASSERT_TRUE(platform::runSubprocess(
                    {host.string(), "disable", std::string(Bundle::kContentBlockerIdentifier)})
                    .succeeded());

    const Completion completion;
    reload(completion);
    const auto error = completionError(completion);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<long>(ErrorCode::extensionDisabled));
    EXPECT_EQ(reloadType(), 2);
}

// A quit before the browser's last answer leaves the mark for the next
// start: it is set while any request is unanswered and cleared by the last
// answer, a failure included.
TEST_F(BlockerReloadTest, ReloadIsMarkedPendingUntilTheBrowsersLastAnswer)
{
    const auto pending = [] { return groupDefaults().boolForKey("blockerReloadPending"); };
    struct Case {
        platform::OperatingSystemVersion version;
        double delay;
    };
    for (const auto& [version, delay] : {Case{{12, 0, 0}, 2}, Case{{11, 4, 0}, 3}}) {
        runOn(version);
        const Completion completion;
        reload(completion);
        EXPECT_TRUE(pending()) << version.minorVersion;
        ASSERT_TRUE(secondRequestScheduled());
        EXPECT_TRUE(pending()) << version.minorVersion;
        passTheDelay(delay);
        EXPECT_EQ(completionError(completion), std::nullopt);
        EXPECT_FALSE(pending()) << version.minorVersion;
    }

    const auto host = Bundle::helperExecutable("quillmere-browser-host");
    ASSERT_TRUE(platform::runSubprocess(
                    {host.string(), "disable", std::string(Bundle::kContentBlockerIdentifier)})
                    .succeeded());
    const Completion failing;
    reload(failing);
    EXPECT_TRUE(completionError(failing));
    EXPECT_FALSE(pending());
}

TEST_F(BlockerReloadTest, BlockingSwitchedOffAppliesTheEmptyListFromTheGivenStore)
{
    runOn({12, 0, 0});
    groupDefaults().setInteger("blockingStatus", 2);
    qm::SWProfileDatabase profileDatabase(kProfileID);
    const Completion completion;
    reload(completion, &profileDatabase);
    EXPECT_EQ(profileList(), kExpectedList);

    ASSERT_TRUE(secondRequestScheduled());
    EXPECT_EQ(qmtest::appliedList(), emptyList());
    passTheDelay(2);
    EXPECT_EQ(completionError(completion), std::nullopt);
    EXPECT_EQ(qmtest::appliedList(), emptyList());
}

// Another process holds the profile's store past the busy time-out while
// the list is written: the old list stays byte for byte, the browser is not
// asked (it keeps applying the old list) and the reload reports failure.
TEST_F(BlockerReloadTest, ABusyStoreKeepsTheOldListAndFailsTheReload)
{
    runOn({12, 0, 0});
    reloadSuccessfully(2);
    const auto before = profileList();
    ASSERT_EQ(before, kExpectedList);

    std::optional<Error> error;
    {
        const qmtest::ScopedStoreLock lock(qmtest::profileStoreFile(kProfileID),
                                           qmtest::StoreLock::exclusive);
        ASSERT_TRUE(lock.held());
        const Completion completion;
        reload(completion);
        error = completionError(completion);
    }

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, qm::ruleListError(qm::RuleListError::notMade));
    EXPECT_EQ(profileList(), before);
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
}

// A list that cannot be saved is the completion's error at once: the browser
// is not asked, so it keeps its list rather than load a stale file.
TEST_F(BlockerReloadTest, ListThatCannotBeSavedFailsWithoutAskingTheBrowser)
{
    runOn({12, 0, 0});
    reloadSuccessfully(2);
    // An older list on disk that the browser has not applied: a request would load it.
    constexpr const char* kOlderList =
        R"([{"action":{"type":"block"},"trigger":{"url-filter":"older"}}])";
    const std::string_view older(kOlderList);
    ASSERT_TRUE(platform::replaceFileContents(
        qmtest::ruleListFile(kProfileID),
        {reinterpret_cast<const std::uint8_t*>(older.data()), older.size()}));
    std::vector<qm::SWProfileRule> rules;
    for (int i = 0; i < 200; ++i) {
        rules.push_back(makeProfileRule(BlockerAction::blockContent,
                                        "tracker-" + std::to_string(i) + "\\.example"));
    }
    qmtest::addProfileRules(kProfileID, rules);
    groupDefaults().setInteger("blockerReloadType", 0);

    const Completion completion;
    {
        const qmtest::ScopedFileSizeLimit full(4096);
        reload(completion);
    }
    const auto error = completionError(completion);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, qm::ruleListError(qm::RuleListError::notWritten));
    EXPECT_EQ(profileList(), kOlderList);
    EXPECT_EQ(reloadType(), 0);
    EXPECT_EQ(qmtest::appliedList(), kExpectedList);
}

} // namespace
