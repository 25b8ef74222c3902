/*
 * Checks how the companion controller loads and changes the shared status row, and which profile
 * store it opens. The fixture's storeSharedData writes a row with a domain status and a status,
 * makeCompanion reads that row during setup, and postsSoFar counts the signals sent. The tests
 * cover setup, commands with no stored row, toggling blocking, and activating a profile. They also
 * cover writes by the main application between the read and a command, a store locked by the other
 * program, and connectProfileDatabase.
 */
#include "CompanionTestSupport.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "support/CompletionRecorder.h"
#include "support/SharedStatusRow.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

namespace {

using qm::BlockerAction;
using qmtest::CompanionTest;
using qmtest::kActiveProfile;

using Recorder = qmtest::CompletionRecorder<std::optional<platform::Error>>;

class SWCompanionControllerStatusTest : public CompanionTest {
protected:
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }
};

TEST_F(SWCompanionControllerStatusTest, SetupLoadsTheStatusAndOpensTheActiveStore)
{
    // The second argument is the row's status.
    storeSharedData("1,0,-1", 0);
    const auto companion = makeCompanion();

    ASSERT_TRUE(companion->sharedData());
    EXPECT_EQ(companion->sharedData()->activeProfileID(), kActiveProfile);
    EXPECT_EQ(companion->sharedData()->domainStatus(), "1,0,-1");
    ASSERT_NE(companion->activeDatabase(), nullptr);
    qm::SWProfileRule rule;
    rule.setRuleID("marker");
    // A rule added through the companion's store shows up in the active profile's compiled rules;
    // a rule with no action set counts under blockContent.
    EXPECT_STORED(companion->activeDatabase()->addProfileRules({rule}));
    EXPECT_EQ(compiledRules(BlockerAction::blockContent).size(), 1u);
}

TEST_F(SWCompanionControllerStatusTest, WithoutStoredStatusEveryCommandFailsAndChangesNothing)
{
    // No row was stored, so setup finds no shared data and opens no store.
    const auto companion = makeCompanion();
    EXPECT_FALSE(companion->sharedData());
    EXPECT_EQ(companion->activeDatabase(), nullptr);

    const Recorder status;
    const Recorder activate;
    const Recorder website;
    const Recorder visual;
    companion->changeStatus(status.handler());
    companion->activateProfile("other", activate.handler());
    companion->createBlockWebsiteCustomRule("https://example.com/", website.handler());
    companion->createVisualCustomRules({}, visual.handler());

    // Each ends at once and says it failed.
    for (const auto* recorder : {&status, &activate, &website, &visual}) {
        ASSERT_EQ(recorder->callCount(), 1);
        EXPECT_TRUE(std::get<0>(recorder->arguments()).has_value());
    }
    EXPECT_EQ(postsSoFar(), 0);
    // The failing commands also write no row.
    EXPECT_FALSE(m_sharedDatabase.getSharedData());
    EXPECT_TRUE(sharedRules().empty());
    // Nor do they write a blocking status into the app group's user defaults.
    EXPECT_FALSE(platform::UserDefaults::suiteNamed(platform::Bundle::kGroupIdentifier)
                     ->objectForKey("blockingStatus")
                     .is<std::int64_t>());
}

TEST_F(SWCompanionControllerStatusTest, ChangeStatusSwitchesBlocking)
{
    const struct {
        std::int64_t stored;
        std::int64_t status;
        std::int64_t blockingStatus;
    } cases[] = {{1, 0, 2}, {0, 1, 0}, {5, 1, 0}, {-1, 1, 0}};
    int posts = 0;
    for (const auto& c : cases) {
        // Each case writes a new row and makes a new companion, so the companion reads that case's
        // status.
        storeSharedData("-1,-1,-1", c.stored);
        const auto companion = makeCompanion();
        const Recorder completion;
        companion->changeStatus(completion.handler());

        // Called before returning, with no error.
        ASSERT_EQ(completion.callCount(), 1) << c.stored;
        EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt);
        EXPECT_EQ(m_sharedDatabase.getSharedData()->status(), c.status) << c.stored;
        EXPECT_EQ(companion->sharedData()->status(), c.status) << c.stored;
        EXPECT_EQ(blockingStatus(), c.blockingStatus) << c.stored;
        // postsSoFar counts over the whole test, so each case must add exactly one post.
        EXPECT_EQ(postsSoFar(), ++posts) << c.stored;
    }
}

TEST_F(SWCompanionControllerStatusTest, ActivateProfileStoresAnyIdentifierAndPosts)
{
    storeSharedData();
    const auto companion = makeCompanion();
    // Kept to show that the store is not reopened.
    auto* const storeBefore = companion->activeDatabase();
    const Recorder completion;
    // An identifier with no profile behind it is still stored.
    companion->activateProfile("noSuchProfile", completion.handler());

    ASSERT_EQ(completion.callCount(), 1);
    EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt);
    EXPECT_EQ(m_sharedDatabase.getSharedData()->activeProfileID(), "noSuchProfile");
    EXPECT_EQ(postsSoFar(), 1);
    // The compiled store follows only with connectProfileDatabase().
    EXPECT_EQ(companion->activeDatabase(), storeBefore);
}

// The main application writes the row after the companion read it: a state
// command changes only its own field of the row as stored then, and the
// companion's copy is that row.
TEST_F(SWCompanionControllerStatusTest, StateCommandsKeepWhatTheApplicationWroteSinceTheRead)
{
    using Companion = qm::SWCompanionController;
    // The companion read status 0 and profile kActiveProfile, then the row changed to status 1 and
    // profile "later". Toggling the read status would give 1, so the expected 0 shows the command
    // toggles the stored 1. Activation keeps the stored status 1.
    const struct {
        const char* name;
        std::function<void(Companion&, const Recorder&)> command;
        std::int64_t status;
        const char* activeProfileID;
    } cases[] = {
        {"blocking", [](Companion& c, const Recorder& r) { c.changeStatus(r.handler()); }, 0,
         "later"},
        {"activation",
         [](Companion& c, const Recorder& r) { c.activateProfile("chosen", r.handler()); }, 1,
         "chosen"},
    };
    // A row as the main application would write it, with every field set so that any field the
    // command loses shows in description().
    const auto applicationRow = [] {
        qm::SWSharedData row;
        row.setStatus(1);
        row.setActiveProfileID("later");
        row.setProfiles("Default Profile,Later");
        row.setProfileIDs("defaultProfile,later");
        row.setDomainStatus("1,0,1");
        row.setReload(1);
        return row;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSharedData("-1,-1,-1", 0);
        const auto companion = makeCompanion();
        // Written after makeCompanion, so the companion's copy is stale.
        EXPECT_STORED(qmtest::storeSharedRow(m_sharedDatabase, applicationRow()));

        const Recorder completion;
        c.command(*companion, completion);

        ASSERT_EQ(completion.callCount(), 1);
        EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt);
        auto expected = applicationRow();
        expected.setStatus(c.status);
        expected.setActiveProfileID(c.activeProfileID);
        const auto stored = m_sharedDatabase.getSharedData().value();
        // description() compares every field at once, and the companion's copy must match it too.
        EXPECT_EQ(stored.description(), expected.description());
        EXPECT_EQ(companion->sharedData()->description(), expected.description());
    }
}

// While the other program holds the store's write lock a state command
// stores nothing, signals nothing and says so; its copy stays as it was.
TEST_F(SWCompanionControllerStatusTest, AStateCommandThatCannotStoreFailsAndChangesNothing)
{
    using Companion = qm::SWCompanionController;
    const std::function<void(Companion&, const Recorder&)> commands[] = {
        [](Companion& c, const Recorder& r) { c.changeStatus(r.handler()); },
        [](Companion& c, const Recorder& r) { c.activateProfile("chosen", r.handler()); },
    };
    // Status 1 and the fixture's active profile, which the checks below expect to survive.
    storeSharedData("-1,-1,-1", 1);
    for (const auto& command : commands) {
        // A fresh companion per command, so each starts from the stored row.
        const auto companion = makeCompanion();
        const Recorder completion;
        {
            // Held only while the command runs; the checks read the store after the lock is
            // released.
            const qmtest::ScopedStoreLock lock(m_sharedDatabase.path());
            ASSERT_TRUE(lock.held());
            command(*companion, completion);
        }
        ASSERT_EQ(completion.callCount(), 1);
        EXPECT_TRUE(std::get<0>(completion.arguments()).has_value());
        const auto stored = m_sharedDatabase.getSharedData().value();
        EXPECT_EQ(stored.status(), 1);
        EXPECT_EQ(stored.activeProfileID(), kActiveProfile);
        EXPECT_EQ(companion->sharedData()->status(), 1);
        EXPECT_EQ(companion->sharedData()->activeProfileID(), kActiveProfile);
    }
    // Neither command posted.
    EXPECT_EQ(postsSoFar(), 0);
}

TEST_F(SWCompanionControllerStatusTest, ConnectProfileDatabaseOpensTheRecordsProfile)
{
    // Without shared data, connecting opens nothing.
    const auto companion = makeCompanion();
    companion->connectProfileDatabase();
    EXPECT_EQ(companion->activeDatabase(), nullptr);

    // A record set directly and never stored, naming profile "second".
    qm::SWSharedData data;
    data.setActiveProfileID("second");
    companion->setSharedData(std::move(data));
    companion->connectProfileDatabase();
    ASSERT_NE(companion->activeDatabase(), nullptr);
    qm::SWProfileRule rule;
    EXPECT_STORED(companion->activeDatabase()->addProfileRules({rule}));
    // The rule lands in the store of "second", the profile the record names.
    EXPECT_EQ(compiledRules(BlockerAction::blockContent, "second").size(), 1u);
    // The stored status was not read.
    EXPECT_FALSE(m_sharedDatabase.getSharedData());
}

} // namespace
