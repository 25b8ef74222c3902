// The controller's fields at start, its status transitions, the end of the
// sync queue, stopping and the queue's count.

#include "SyncTestSupport.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "support/Stored.h"

#include <gtest/gtest.h>

namespace {

using platform::ck::ServerChangeToken;
using qm::CloudError;
using qm::SyncStatus;
using qm::SyncTokens;
using Strings = std::vector<std::string>;

using synctest::kNow;

// What the controller posted, as "syncStatus", "syncStatus error", "syncStop".
Strings statusPosts(const qmtest::NotificationRecorder& recorder, const void* controller)
{
    Strings posts;
    for (const auto& posted : recorder.posted()) {
        if (posted.object != controller) {
            continue;
        }
        // Only the presence of an error key matters, not its value; e.g. syncStatus with {error:
        // ...} becomes "syncStatus error".
        posts.push_back(posted.name + (posted.userInfo.contains("error") ? " error" : ""));
    }
    return posts;
}

std::function<void(qm::AppStateData&)> storedSync(SyncStatus status, bool syncOn)
{
    // The stored status and the sync switch are set independently, so e.g. turningOn can be stored
    // with the switch off.
    return [status, syncOn](qm::AppStateData& data) {
        qm::cloud_state::setStatus(data, status);
        qm::cloud_state::setSyncSwitch(data, syncOn);
    };
}

class CloudControllerStatusTest : public synctest::SyncTest {
protected:
    // Every clock read returns kNow, so a saved timestamp can be compared exactly.
    platform::ScopedClockOverride m_clockOverride{[] { return kNow; }};
    qmtest::NotificationRecorder m_recorder{{"syncStatus", "syncStop", "syncPending"}};
};

TEST_F(CloudControllerStatusTest, StartsFromTheStoredStatusAndTokens)
{
    struct Case {
        std::optional<std::int64_t> stored;
        SyncStatus status;
    };
    // Stored values map as none or 0 to off, 2 to on and 3 to turningOn; tokens come back as
    // committed, while account status, failure flags, push flag and queue size start at zero.
    for (const auto& testCase : {Case{std::nullopt, SyncStatus::off}, Case{0, SyncStatus::off},
                                 Case{2, SyncStatus::on}, Case{3, SyncStatus::turningOn}}) {
        const SyncTokens tokens{ServerChangeToken{{1}}, ServerChangeToken{{2}}};
        synctest::Installation installation(m_backend, [&](qm::AppStateData& data) {
            // The key is removed first, so the nullopt case starts with no stored status at all
            // rather than the installation's default.
            data.cloud.remove("status");
            if (testCase.stored) {
                data.cloud.set("status", *testCase.stored);
            }
            qm::cloud_state::setTokens(data, tokens);
        });
        auto& controller = installation.controller();
        EXPECT_EQ(controller.status(), testCase.status);
        EXPECT_EQ(controller.account().committedTokens(), tokens);
        EXPECT_EQ(controller.accountStatus(), 0);
        EXPECT_FALSE(controller.account().serverFailure() || controller.networkFailure() ||
                     controller.account().syncNotification());
        EXPECT_EQ(controller.syncQueue().queueSize(), 0);
    }
}

TEST_F(CloudControllerStatusTest, AStatusStepSettlesOnlyAPendingTransition)
{
    struct Case {
        SyncStatus from;
        bool success;
        SyncStatus to;
        bool posts;
    };
    // Only transitional states move: success completes them (turningOn to on, turningOff to off),
    // failure reverts them (turningOn to off, turningOff to on); on and off stay put and post
    // nothing.
    const Case cases[] = {
        {SyncStatus::off, true, SyncStatus::off, false},
        {SyncStatus::off, false, SyncStatus::off, false},
        {SyncStatus::on, true, SyncStatus::on, false},
        {SyncStatus::on, false, SyncStatus::on, false},
        {SyncStatus::turningOn, true, SyncStatus::on, true},
        {SyncStatus::turningOn, false, SyncStatus::off, true},
        {SyncStatus::turningOff, true, SyncStatus::off, true},
        {SyncStatus::turningOff, false, SyncStatus::on, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(testCase.from)) +
                     (testCase.success ? " success" : " failure"));
        // The switch is stored off, so the later checkCloudStatus() being false shows the step
        // wrote nothing back.
        synctest::Installation installation(m_backend, storedSync(testCase.from, false));
        qmtest::NotificationRecorder recorder({"syncStatus"});

        installation.controller().account().updateSyncStatus(testCase.success);

        EXPECT_EQ(installation.controller().status(), testCase.to);
        EXPECT_EQ(statusPosts(recorder, &installation.controller()),
                  testCase.posts ? Strings{"syncStatus"} : Strings{});
        // The step alone stores nothing.
        EXPECT_FALSE(installation.appState().checkCloudStatus());
    }
}

TEST_F(CloudControllerStatusTest, TheEndOfTheQueueSettlesOrFailsAPendingTransition)
{
    struct Case {
        SyncStatus from;
        bool syncOn;
        CloudError outcome;
        SyncStatus to;
        bool syncOnAfter;
        bool tokensKept;
        Strings posts;
    };
    // A failed transition posts syncStatus twice, the second time with an error key; a stop posts
    // syncStop before its own syncStatus.
    const Strings failed = {"syncStatus", "syncStatus error"};
    const Strings stopped = {"syncStop", "syncStatus"};
    // A clean turn-on becomes on and stores the switch; any failure reverts it. A clean turn-off
    // becomes off and drops the tokens; a failed one returns to on. From on or off, only a deleted
    // zone acts: it stops sync and drops the tokens.
    const Case cases[] = {
        {SyncStatus::turningOn,
         false,
         CloudError::CloudErrorNone,
         SyncStatus::on,
         true,
         true,
         {"syncStatus"}},
        {SyncStatus::turningOn, false, CloudError::CloudErrorServerFailure, SyncStatus::off, false,
         true, failed},
        {SyncStatus::turningOn, false, CloudError::CloudErrorNetworkFailure, SyncStatus::off, false,
         true, failed},
        // Any failure ends a turn-on: left at 3, edits would never be journalled.
        {SyncStatus::turningOn, false, CloudError::CloudErrorQuotaLimit, SyncStatus::off, false,
         true, failed},
        {SyncStatus::turningOn, false, CloudError::CloudErrorOther, SyncStatus::off, false, true,
         failed},
        {SyncStatus::turningOn,
         false,
         CloudError::CloudErrorUserDeletedZone,
         SyncStatus::off,
         false,
         false,
         {"syncStatus", "syncStatus error", "syncStop", "syncStatus"}},
        {SyncStatus::turningOff,
         false,
         CloudError::CloudErrorNone,
         SyncStatus::off,
         false,
         false,
         {"syncStatus"}},
        {SyncStatus::turningOff, false, CloudError::CloudErrorServerFailure, SyncStatus::on, false,
         true, failed},
        {SyncStatus::turningOff, false, CloudError::CloudErrorNetworkFailure, SyncStatus::on, false,
         true, failed},
        {SyncStatus::turningOff, false, CloudError::CloudErrorQuotaLimit, SyncStatus::on, false,
         true, failed},
        {SyncStatus::turningOff, false, CloudError::CloudErrorOther, SyncStatus::on, false, true,
         failed},
        {SyncStatus::on, true, CloudError::CloudErrorNone, SyncStatus::on, true, true, {}},
        {SyncStatus::on,
         true,
         CloudError::CloudErrorNetworkFailure,
         SyncStatus::on,
         true,
         true,
         {}},
        {SyncStatus::on, true, CloudError::CloudErrorServerFailure, SyncStatus::on, true, true, {}},
        {SyncStatus::on, true, CloudError::CloudErrorQuotaLimit, SyncStatus::on, true, true, {}},
        {SyncStatus::on, true, CloudError::CloudErrorOther, SyncStatus::on, true, true, {}},
        {SyncStatus::on, true, CloudError::CloudErrorUserDeletedZone, SyncStatus::off, false, false,
         stopped},
        {SyncStatus::off, false, CloudError::CloudErrorNone, SyncStatus::off, false, true, {}},
        {SyncStatus::off,
         false,
         CloudError::CloudErrorServerFailure,
         SyncStatus::off,
         false,
         true,
         {}},
        {SyncStatus::off, false, CloudError::CloudErrorOther, SyncStatus::off, false, true, {}},
        {SyncStatus::off, false, CloudError::CloudErrorUserDeletedZone, SyncStatus::off, false,
         false, stopped},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(testCase.from)) + " ended with " +
                     std::to_string(static_cast<int>(testCase.outcome)));
        // Made first, it hears "syncStop" before the controller, which answers it.
        qmtest::NotificationRecorder recorder({"syncStatus", "syncStop"});
        synctest::Installation installation(m_backend, storedSync(testCase.from, testCase.syncOn));
        auto& controller = installation.controller();
        // A pending push is set so the clean-end cases can check that it is cleared.
        controller.setSyncNotification(true);
        const SyncTokens tokens{ServerChangeToken{{7}}, ServerChangeToken{{8}}};
        // Tokens 7 and 8 are what a token-keeping case expects to find saved; the others expect
        // empty tokens.
        controller.account().commitTokens(tokens);

        controller.account().processQueueEnd(testCase.outcome);

        EXPECT_EQ(controller.status(), testCase.to);
        EXPECT_EQ(statusPosts(recorder, &controller), testCase.posts);
        const auto saved = installation.savedState();
        EXPECT_EQ(saved.checkCloudStatus(), testCase.syncOnAfter);
        // Every outcome, including one that changes nothing, saves a timestamp of kNow.
        EXPECT_EQ(*saved.cloud.find("timestamp"), platform::PlistValue(kNow));
        EXPECT_EQ(qm::cloud_state::tokens(saved), testCase.tokensKept ? tokens : SyncTokens());
        // The saved status and the cleared push are checked only for a clean end; after a failure
        // they are left unchecked.
        if (testCase.outcome == CloudError::CloudErrorNone) {
            EXPECT_EQ(qm::cloud_state::status(saved), testCase.to);
            EXPECT_FALSE(controller.account().syncNotification());
        }
    }
}

TEST_F(CloudControllerStatusTest, StoppingClearsTokensAndJournalButKeepsTheUsersData)
{
    // The stop is posted once with keep set to true and once with no userInfo; both runs expect
    // the same outcome.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "no user info");
        synctest::Installation installation(m_backend, [](qm::AppStateData& data) {
            storedSync(SyncStatus::on, true)(data);
            qm::cloud_state::setUserID(data, "alice");
            qm::cloud_state::setTokens(data, {ServerChangeToken{{1}}, ServerChangeToken{{2}}});
        });
        auto& controller = installation.controller();
        const auto profile = synctest::makeProfile("p1");
        // One profile written through the wrapper leaves exactly one journal entry, so the stop
        // can be seen to empty the journal.
        EXPECT_STORED(controller.swDataWrapper().addBlockerProfilesDetails({profile}));
        ASSERT_EQ(installation.journalCount(), 1);
        // A database subscription is registered on the test server so that its removal after the
        // stop can be observed.
        const auto subscription = controller.account().addDatabaseSubscription();
        ASSERT_FALSE(m_server.modifySubscriptions(installation.caller(), {subscription}, {}).error);
        qmtest::NotificationRecorder recorder({"syncStatus"});

        // Either way, the checks below expect tokens and journal to go while the stored user and
        // the local profile stay.
        platform::defaultCenter().post("syncStop", nullptr,
                                       keep ? platform::PlistDictionary{{"keep", true}}
                                            : platform::PlistDictionary{});

        EXPECT_EQ(controller.status(), SyncStatus::off);
        EXPECT_EQ(statusPosts(recorder, &controller), Strings{"syncStatus"});
        // The status post after a stop carries no error key, nor any other userInfo.
        EXPECT_TRUE(recorder.last("syncStatus")->userInfo.empty());
        EXPECT_EQ(installation.journalCount(), 0);
        EXPECT_EQ(controller.account().committedTokens(), SyncTokens());
        const auto saved = installation.savedState();
        EXPECT_FALSE(saved.checkCloudStatus());
        EXPECT_EQ(qm::cloud_state::status(saved), SyncStatus::off);
        EXPECT_EQ(qm::cloud_state::tokens(saved), SyncTokens());
        EXPECT_EQ(qm::cloud_state::userID(saved), "alice");
        EXPECT_TRUE(installation.database().getBlockerProfile("p1").value());
        // The subscription goes, though nobody waits for it.
        EXPECT_TRUE(platform::mainQueue().pumpUntil(
            [&] { return m_server.fetchSubscriptions(installation.caller())->empty(); }, 60));
    }
}

TEST_F(CloudControllerStatusTest, TheQueueAdmitsFivePassesAtMost)
{
    synctest::Installation installation(m_backend);
    auto& controller = installation.controller();
    // Five enterQueue calls succeed and the sixth is refused; leaveQueue returns the count left,
    // so 5 becomes 4 and entering again restores 5.
    for (int admitted = 0; admitted < 5; ++admitted) {
        EXPECT_TRUE(controller.syncQueue().enterQueue());
    }
    EXPECT_FALSE(controller.syncQueue().enterQueue());
    EXPECT_EQ(controller.syncQueue().queueSize(), 5);
    EXPECT_EQ(controller.syncQueue().leaveQueue(), 4);
    EXPECT_TRUE(controller.syncQueue().enterQueue());
    // Draining from 5 returns 4, 3, 2, 1 and 0; leaving an empty queue still returns 0 rather than
    // going negative.
    for (int left = 5; left > 0; --left) {
        EXPECT_EQ(controller.syncQueue().leaveQueue(), left - 1);
    }
    EXPECT_EQ(controller.syncQueue().leaveQueue(), 0);
}

} // namespace
