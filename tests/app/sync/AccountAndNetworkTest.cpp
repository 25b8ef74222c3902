// The account check and the network check.

#include "SyncTestSupport.h"
#include "platform/MainQueue.h"
#include "platform/Subprocess.h"
#include "platform/cloudkit/Account.h"
#include "support/Stored.h"

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using platform::ck::AccountStatus;
using platform::ck::ErrorCode;
using qm::SyncStatus;
using Strings = std::vector<std::string>;

// The controller's posts as "name" or "name {key, ...}" (keys of YES values).
Strings posts(const qmtest::NotificationRecorder& recorder, const void* controller)
{
    Strings found;
    for (const auto& posted : recorder.posted()) {
        // Posts from any other object are skipped, so a case sees only its own controller's
        // notifications even while older controllers' posts remain recorded.
        if (posted.object != controller) {
            continue;
        }
        std::string keys;
        for (const auto& [key, value] : posted.userInfo) {
            // Only keys whose value equals boolean true are listed, in the dictionary's iteration
            // order; e.g. {fetch: YES, activity: NO} becomes "syncPending {fetch}".
            if (value == platform::PlistValue(true)) {
                keys += (keys.empty() ? "" : ", ") + key;
            }
        }
        found.push_back(posted.name + (keys.empty() ? "" : " {" + keys + "}"));
    }
    return found;
}

std::function<void(qm::AppStateData&)> syncedFor(std::optional<std::string> user)
{
    // The setup stores status on with the sync switch set, and stores a user ID only when one is
    // given, so nullopt models a synced installation with no recorded user.
    return [user](qm::AppStateData& data) {
        qm::cloud_state::setStatus(data, SyncStatus::on);
        qm::cloud_state::setSyncSwitch(data, true);
        if (user) {
            qm::cloud_state::setUserID(data, *user);
        }
    };
}

// Names both the fixture's recorder and each per-case recorder listen for; posts under other names
// are never recorded.
const std::vector<std::string> kNames = {"syncPending", "syncActivity", "syncAccount",
                                         "syncStatus"};

class AccountAndNetworkTest : public synctest::SyncTest {
protected:
    // Fixture-wide recorder, used by the tests that make a single installation and so need no
    // per-case recorder.
    qmtest::NotificationRecorder m_recorder{kNames};
};

TEST_F(AccountAndNetworkTest, TheAccountCheckFollowsTheAccountAndItsUser)
{
    struct Case {
        const char* name;
        bool syncOn;
        std::optional<std::string> storedUser;
        // Passed to setSyncNotification before the check, standing for a push that arrived
        // earlier.
        bool pushed;
        AccountStatus account;
        std::optional<ErrorCode> error;
        Strings posts;
        // Expected accountStatus() afterwards: the table pairs available with 1, restricted with
        // 2, noAccount with 3, and a query error with 0.
        std::int64_t accountStatus;
        bool syncOnAfter;
        // The user's record was fetched: sync is initialized.
        bool syncInitialized;
    };
    // A query error changes nothing; noAccount or restricted with sync on posts syncAccount and
    // turns sync off; an available account whose user matches or is unrecorded asks for a fetch; a
    // different stored user posts syncAccount and turns sync off, although the user record was
    // still fetched.
    const Case cases[] = {
        {"query error",
         true,
         "alice",
         false,
         AccountStatus::available,
         ErrorCode::internalError,
         {},
         0,
         true,
         false},
        {"sync off",
         false,
         std::nullopt,
         false,
         AccountStatus::noAccount,
         std::nullopt,
         {},
         3,
         false,
         false},
        {"no account",
         true,
         "alice",
         false,
         AccountStatus::noAccount,
         std::nullopt,
         {"syncAccount"},
         3,
         false,
         false},
        {"restricted",
         true,
         "alice",
         false,
         AccountStatus::restricted,
         std::nullopt,
         {"syncAccount"},
         2,
         false,
         false},
        {"no stored user",
         true,
         std::nullopt,
         false,
         AccountStatus::available,
         std::nullopt,
         {"syncPending {fetch}"},
         1,
         true,
         true},
        {"same user",
         true,
         "alice",
         false,
         AccountStatus::available,
         std::nullopt,
         {"syncPending {fetch}"},
         1,
         true,
         true},
        {"same user after a push",
         true,
         "alice",
         true,
         AccountStatus::available,
         std::nullopt,
         {"syncActivity {status}", "syncPending {fetch, activity}"},
         1,
         true,
         true},
        {"other user",
         true,
         "bob",
         false,
         AccountStatus::available,
         std::nullopt,
         {"syncAccount"},
         1,
         false,
         true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A sync-on case stores status on with its user; a sync-off case passes an empty function,
        // leaving the installation's defaults.
        synctest::Installation installation(
            m_backend, testCase.syncOn ? syncedFor(testCase.storedUser)
                                       : std::function<void(qm::AppStateData&)>());
        // The account written under the installation's home is always available for "alice", so
        // "alice" is the fetched user and a stored "bob" is the mismatch.
        ASSERT_TRUE(
            platform::ck::writeAccount(installation.home(), {AccountStatus::available, "alice"}));
        auto& controller = installation.controller();
        controller.setSyncNotification(testCase.pushed);
        // One recorder per installation: a new controller may take an old one's address.
        const qmtest::NotificationRecorder recorder(kNames);

        // The error wins over the status: in "query error" the account is available, yet with
        // internalError nothing is posted and accountStatus stays 0.
        controller.account().processAccountStatus(
            testCase.account, testCase.error
                                  ? std::optional(platform::ck::Error::make(*testCase.error))
                                  : std::nullopt);

        // The user is fetched on another thread: wait for what it leads to.
        ASSERT_TRUE(platform::mainQueue().pumpUntil(
            [&] { return posts(recorder, &controller).size() >= testCase.posts.size(); }, 60));
        // When a case expects no posts the wait above ends at once, so this comparison also shows
        // that nothing was posted synchronously.
        EXPECT_EQ(posts(recorder, &controller), testCase.posts);
        EXPECT_EQ(controller.accountStatus(), testCase.accountStatus);
        const auto state = installation.savedState();
        EXPECT_EQ(state.checkCloudStatus(), testCase.syncOnAfter);
        // Controller and saved status are expected to agree, on when sync stays on and off
        // otherwise; no case is left in a transitional status.
        EXPECT_EQ(controller.status(), testCase.syncOnAfter ? SyncStatus::on : SyncStatus::off);
        EXPECT_EQ(qm::cloud_state::status(state),
                  testCase.syncOnAfter ? SyncStatus::on : SyncStatus::off);
        // The push flag is expected clear after every case; in "same user after a push" it is
        // consumed, the pending post carrying activity beside fetch.
        EXPECT_FALSE(controller.account().syncNotification());
        EXPECT_EQ(controller.account().syncInitialized(), testCase.syncInitialized);
        // Only the case with no recorded user checks that the fetched user is stored afterwards.
        if (testCase.name == std::string("no stored user")) {
            EXPECT_EQ(qm::cloud_state::userID(state), "alice");
        }
    }
}

TEST_F(AccountAndNetworkTest, AUserRecordThatCannotBeFetchedChangesNothing)
{
    synctest::Installation installation(m_backend, syncedFor(std::nullopt));
    // With no record ID and a networkUnavailable error, the controller is expected to post
    // nothing, stay uninitialized and store no user.
    installation.controller().account().processUserRecordID(
        std::nullopt, platform::ck::Error::make(ErrorCode::networkUnavailable));
    EXPECT_TRUE(posts(m_recorder, &installation.controller()).empty());
    EXPECT_FALSE(installation.controller().account().syncInitialized());
    EXPECT_FALSE(qm::cloud_state::userID(installation.savedState()));
}

TEST_F(AccountAndNetworkTest, SyncCheckAsksTheAccountEvenWithSyncOff)
{
    synctest::Installation installation(m_backend);
    // Posted with sync off, as the installation gets no setup function; accountStatus reaching 1,
    // the value paired with an available account above, shows the account was queried anyway.
    platform::defaultCenter().post("syncCheck");
    EXPECT_TRUE(platform::mainQueue().pumpUntil(
        [&] { return installation.controller().accountStatus() == 1; }, 60));
}

TEST_F(AccountAndNetworkTest, AnAccountSwitchedByTheCloudAdministrationSwitchesSyncOff)
{
    // Sync is stored on for the current Unix user name; the subprocess then rewrites the account
    // under this home to status 1 with the user "somebody".
    synctest::Installation installation(m_backend, syncedFor(platform::ck::unixUserName()));
    const auto result = platform::runSubprocess({QM_CLOUD_ADMIN_PROGRAM, "account", "--home",
                                                 installation.home().string(), "--status", "1",
                                                 "--user", "somebody"});
    ASSERT_TRUE(result.succeeded()) << result.description();

    // After the fixture's poll(), the changed user is expected to post syncAccount and switch sync
    // off, as in the "other user" case.
    poll();

    ASSERT_TRUE(m_recorder.waitForCount("syncAccount", 1));
    EXPECT_EQ(installation.controller().status(), SyncStatus::off);
    EXPECT_FALSE(installation.savedState().checkCloudStatus());
}

TEST_F(AccountAndNetworkTest, AReturningNetworkAsksForAFetchOnlyWhenSomethingWaits)
{
    // What is waiting when the network returns: nothing, a recorded network or server failure, a
    // pending push, or a journalled record.
    enum class Reason { none, networkFailure, serverFailure, push, journal };
    struct Case {
        const char* name;
        bool syncOn;
        bool connection;
        bool passQueued;
        Reason reason;
        bool fetch;
    };
    const Case cases[] = {
        {"no connection", true, false, false, Reason::networkFailure, false},
        {"a pass queued", true, true, true, Reason::networkFailure, false},
        {"sync off", false, true, false, Reason::networkFailure, false},
        {"nothing waits", true, true, false, Reason::none, false},
        {"network failure", true, true, false, Reason::networkFailure, true},
        {"server failure", true, true, false, Reason::serverFailure, true},
        {"push", true, true, false, Reason::push, true},
        {"journal", true, true, false, Reason::journal, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        synctest::Installation installation(
            m_backend,
            testCase.syncOn ? syncedFor("alice") : std::function<void(qm::AppStateData&)>());
        auto& controller = installation.controller();
        switch (testCase.reason) {
        // The returned value is discarded; the call is made so the controller records the failure
        // that the check later has to clear.
        case Reason::networkFailure:
            (void)controller.getCloudError(platform::ck::Error::make(ErrorCode::networkFailure));
            break;
        case Reason::serverFailure:
            (void)controller.getCloudError(platform::ck::Error::make(ErrorCode::internalError));
            break;
        case Reason::push:
            controller.setSyncNotification(true);
            break;
        case Reason::journal:
            // Adds a save record for profile p1 to the journal, the pending work that the journal
            // case expects to trigger a fetch.
            EXPECT_STORED(controller.dataWrapper().addBlockerProfileRecordsDetails(
                {synctest::makeProfile("p1")}, qm::SyncRecordOperation::save, true));
            break;
        case Reason::none:
            break;
        }
        // A pass already admitted to the queue suppresses the fetch even though a network failure
        // is waiting.
        if (testCase.passQueued) {
            ASSERT_TRUE(controller.syncQueue().enterQueue());
        }
        const qmtest::NotificationRecorder recorder(kNames);

        // A fetch is expected only with a connection, sync on, no queued pass and something
        // waiting; each no-fetch case removes exactly one of these.
        controller.account().checkNetworkStatus(testCase.connection);

        const auto after = posts(recorder, &controller);
        EXPECT_EQ(after.size(), testCase.fetch ? 1U : 0U);
        if (testCase.fetch) {
            EXPECT_EQ(after.back(), "syncPending {fetch}");
            // Once the fetch is requested, the network failure, server failure and push flags are
            // all expected cleared.
            EXPECT_FALSE(controller.networkFailure() || controller.account().serverFailure() ||
                         controller.account().syncNotification());
        }
    }
}

TEST_F(AccountAndNetworkTest, TheNetworkIsCheckedOffThePostersThread)
{
    synctest::Installation installation(m_backend, syncedFor("alice"));
    installation.controller().setSyncNotification(true);

    // Posted without an object on the test's thread; the syncPending that follows is expected from
    // the controller, sent off the main thread.
    platform::defaultCenter().post("networkChanged", nullptr, {{"connection", true}});

    ASSERT_TRUE(m_recorder.waitForCount("syncPending", 1));
    const auto posted = m_recorder.last("syncPending");
    EXPECT_EQ(posted->object, &installation.controller());
    EXPECT_FALSE(posted->onMainThread);
}

} // namespace
