// Turning sync on: the zone, the user, the subscription and the first journal.

#include "SyncTestSupport.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/Account.h"
#include "support/CompletionRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <algorithm>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using platform::ck::ErrorCode;
using platform::ck::Fault;
using platform::ck::FaultScope;
using platform::ck::OperationKind;
using platform::ck::ServerChangeToken;
using qm::SyncStatus;
using qm::SyncTokens;

// The status notification's name; a failed start posts it from the controller with an "error"
// entry of true.
const std::string kSyncStatus = "syncStatus";
using synctest::kSyncPending;
// Tokens left by the earlier user. A failed start keeps them as the account's committed tokens,
// while a successful one saves empty tokens in their place.
const SyncTokens kOldTokens{ServerChangeToken{{1}}, ServerChangeToken{{2}}};

// Fills in only the operation and the error code and leaves every other field at its default; the
// tests set scope and target themselves when they need a hang or a single failing item.
Fault operationFault(OperationKind operation, ErrorCode code)
{
    Fault fault;
    fault.operation = operation;
    fault.code = code;
    return fault;
}

// An installation with sync off that synced for another user before: its
// tokens, its user and a journal row are left, and it holds a profile with a
// rule.
class SyncStartTest : public synctest::SyncTest {
protected:
    std::unique_ptr<synctest::Installation> makeInstallation()
    {
        // The change runs before the controller is made, so the controller first sees another user
        // and the old tokens.
        auto installation =
            std::make_unique<synctest::Installation>(m_backend, [](qm::AppStateData& data) {
                qm::cloud_state::setUserID(data, "someoneElse");
                qm::cloud_state::setTokens(data, kOldTokens);
            });
        // The account file names alice as available, which is the user a successful start saves.
        EXPECT_TRUE(platform::ck::writeAccount(installation->home(),
                                               {platform::ck::AccountStatus::available, "alice"}));
        auto& controller = installation->controller();
        qm::SWCloudSync stored;
        stored.addedBlockerProfiles = {synctest::makeProfile("p1")};
        stored.addedCustomRules = {synctest::makeRule("r1", "p1")};
        // Puts profile p1 and rule r1 in the stores; these are the rows a successful start
        // journals.
        EXPECT_STORED(controller.dataWrapper().processSyncDetails(stored));
        // The stale profile becomes the one journal row. A failed start must leave it, and a
        // successful start must drop it.
        EXPECT_STORED(controller.dataWrapper().addBlockerProfileRecordsDetails(
            {synctest::makeProfile("stale")}, qm::SyncRecordOperation::save, true));
        return installation;
    }

    // Posts "syncStart" and waits for its end: the error or the pass request.
    static void start(synctest::Installation& installation,
                      const qmtest::NotificationRecorder& recorder)
    {
        // The status is already turningOn right after the post, so the post is handled before it
        // returns. The wait then ends on the controller's first post: a status post when the start
        // fails, a pending post when it succeeds. A failed ASSERT returns only from this helper,
        // not from the calling test.
        platform::defaultCenter().post("syncStart");
        EXPECT_EQ(installation.controller().status(), SyncStatus::turningOn);
        ASSERT_TRUE(platform::mainQueue().pumpUntil(
            [&] { return !synctest::namesFrom(recorder, &installation.controller()).empty(); },
            60));
    }
};

TEST_F(SyncStartTest, AFailedStartEndsOffWithOneErrorAndTheJournalUntouched)
{
    // serverFailure and networkFailure are the flags each case expects after the failed start.
    struct Case {
        const char* name;
        Fault fault;
        bool serverFailure;
        bool networkFailure;
    };
    // Only the server rejection raises the server flag, and only the network failure raises the
    // network flag. A refused zone and a rate limit raise neither.
    const Case cases[] = {
        {"zone refused",
         operationFault(OperationKind::modifyRecordZones, ErrorCode::permissionFailure), false,
         false},
        {"subscription, network",
         operationFault(OperationKind::modifySubscriptions, ErrorCode::networkFailure), false,
         true},
        {"subscription, server",
         operationFault(OperationKind::modifySubscriptions, ErrorCode::serverRejectedRequest), true,
         false},
        {"subscription, rate limit",
         operationFault(OperationKind::modifySubscriptions, ErrorCode::requestRateLimited), false,
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh installation per case, so no journal, state or flag carries over from the case
        // before.
        const auto installation = makeInstallation();
        auto& controller = installation->controller();
        // One recorder per installation: a new controller may take an old one's address.
        const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
        // A start clears the flags of earlier failures first.
        (void)controller.account().classifyAndRaiseFlags(
            platform::ck::Error::make(ErrorCode::networkUnavailable));
        // The flag raised above must be gone afterwards in every case except the network one,
        // which shows that the start cleared it.
        addFault(testCase.fault);

        start(*installation, recorder);

        EXPECT_EQ(controller.status(), SyncStatus::off);
        EXPECT_EQ(synctest::namesFrom(recorder, &controller),
                  std::vector<std::string>{kSyncStatus});
        EXPECT_EQ(*recorder.last(kSyncStatus)->userInfo.find("error"), platform::PlistValue(true));
        EXPECT_EQ(controller.account().serverFailure(), testCase.serverFailure);
        EXPECT_EQ(controller.networkFailure(), testCase.networkFailure);
        // The stale row is still the only row: a failed start neither clears nor rebuilds the
        // journal.
        EXPECT_EQ(installation->journalCount(), 1);
        EXPECT_TRUE(installation->journal().getBlockerProfileRecord("stale").value());
        EXPECT_EQ(controller.account().committedTokens(), kOldTokens);
        EXPECT_FALSE(installation->appState().checkCloudStatus());
        EXPECT_FALSE(controller.journalsLocalChanges());
        // The server is shared across cases, so its faults are cleared here; otherwise they would
        // strike the next installation's start.
        ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    }
}

TEST_F(SyncStartTest, AUserThatCannotBeFetchedFailsTheStartLikeTheZone)
{
    const auto installation = makeInstallation();
    auto& controller = installation->controller();
    const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
    // A hang holds the zone save instead of failing it, which keeps the start waiting at that
    // step.
    Fault hang = operationFault(OperationKind::modifyRecordZones, ErrorCode::internalError);
    hang.scope = FaultScope::hang;
    addFault(hang);
    platform::defaultCenter().post("syncStart");
    // A held operation waits on the manual clock, so a waiter on the clock shows the start has
    // reached the zone save.
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return m_clock.waitingCount() > 0; }, 60));

    // While the zone save is held, the user's record cannot be fetched.
    controller.account().processStartUserRecordID(
        std::nullopt, platform::ck::Error::make(ErrorCode::networkUnavailable));

    EXPECT_EQ(controller.status(), SyncStatus::off);
    EXPECT_EQ(synctest::namesFrom(recorder, &controller), std::vector<std::string>{kSyncStatus});
    // The failed start saved no new user and kept the earlier one.
    EXPECT_EQ(qm::cloud_state::userID(installation->savedState()), "someoneElse");
    EXPECT_EQ(installation->journalCount(), 1);

    // The held zone save comes back to a start that has ended.
    ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    // With the fault cleared, one poll lets the held zone save complete.
    poll();
    // A late subscription success arriving after the start has ended adds no post and changes no
    // journal row.
    controller.account().processSubscriptionSave(std::nullopt);
    EXPECT_EQ(synctest::namesFrom(recorder, &controller), std::vector<std::string>{kSyncStatus});
    EXPECT_EQ(installation->journalCount(), 1);
}

TEST_F(SyncStartTest, ASuccessfulOrPartlyFailedSubscriptionRebuildsTheJournalAndAsksForAFetch)
{
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial failure" : "success");
        const auto installation = makeInstallation();
        auto& controller = installation->controller();
        // One recorder per installation: a new controller may take an old one's address.
        const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
        // The ID of the subscription the start saves, so that the item fault can target it alone.
        const auto subscriptionID = controller.account().addDatabaseSubscription().subscriptionID;
        if (partial) {
            Fault fault = operationFault(OperationKind::modifySubscriptions,
                                         ErrorCode::serverRejectedRequest);
            // Item scope fails only that subscription, so the operation as a whole still
            // completes.
            fault.scope = FaultScope::item;
            fault.target = subscriptionID;
            addFault(fault);
        }

        start(*installation, recorder);

        // Success posts only a pending request that asks for a fetch, and no status change. The
        // controller stays turningOn until its pass ends.
        EXPECT_EQ(synctest::namesFrom(recorder, &controller),
                  std::vector<std::string>{kSyncPending});
        EXPECT_EQ(recorder.last(kSyncPending)->userInfo,
                  (platform::PlistDictionary{{"fetch", true}}));
        // The first journal itself asks for no pass.
        EXPECT_EQ(recorder.count(kSyncPending), 1U);
        EXPECT_EQ(controller.status(), SyncStatus::turningOn);
        // A partial subscription failure raises neither failure flag.
        EXPECT_FALSE(controller.account().serverFailure() || controller.networkFailure());
        // Every item journalled as a save, nothing of before.
        EXPECT_EQ(installation->journalCount(), 2);
        EXPECT_FALSE(installation->journal().getBlockerProfileRecord("stale").value());
        EXPECT_EQ(installation->journal().getCustomRuleRecord("r1").value()->operation,
                  qm::SyncRecordOperation::save);
        EXPECT_TRUE(controller.journalsLocalChanges());
        const auto state = installation->savedState();
        // Saved tokens are empty, so the next fetch starts without a change token, and the new
        // user alice is saved.
        EXPECT_EQ(qm::cloud_state::tokens(state), SyncTokens());
        EXPECT_EQ(qm::cloud_state::userID(state), "alice");
        EXPECT_FALSE(state.checkCloudStatus());
        qmtest::CompletionRecorder<std::vector<platform::ck::Subscription>,
                                   std::optional<platform::ck::Error>>
            fetched;
        // Asks the server directly, so the check sees what was actually stored there.
        controller.operations().fetchSubscriptions(fetched.handler());
        ASSERT_TRUE(fetched.waitForCall());
        const auto [subscriptions, error] = fetched.arguments();
        EXPECT_FALSE(error);
        const auto saved = std::find(subscriptions.begin(), subscriptions.end(),
                                     platform::ck::Subscription{subscriptionID, {true, ""}});
        // The subscription is on the server only when it was not failed, yet the start went ahead
        // in both cases.
        EXPECT_EQ(saved != subscriptions.end(), !partial);
        ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    }
}

// The local data must be in the journal before the turn-on asks for its
// pass: a turn-on whose journal cannot be cleared or written ends off with
// the error, never on with profiles and rules that no pass would send.
TEST_F(SyncStartTest, ATurnOnWhoseLocalDataCannotBeJournalledFailsWithTheError)
{
    enum class JournalFault { none, busy, clearFails, writeFails };
    struct Case {
        const char* name;
        JournalFault fault;
        // The journal's rows after the turn-on: the stale one, none, or the
        // store's profile and rule.
        std::int64_t rows;
    };
    // A held lock stops the clear, so the stale row stays. A failed clear rolls back, so the stale
    // row stays too. A clear that commits followed by a failed commit of the new rows leaves none.
    const Case cases[] = {
        {"no fault", JournalFault::none, 2},
        {"another connection holds the journal", JournalFault::busy, 1},
        {"the clear finds the disk full", JournalFault::clearFails, 1},
        {"the new rows cannot be synced to disk", JournalFault::writeFails, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto installation = makeInstallation();
        auto& controller = installation->controller();
        const auto& journal = installation->journal();
        // One recorder per installation: a new controller may take an old one's address.
        const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
        {
            // Both live only in this block, so the lock is released and the fault removed before
            // the journal is counted.
            std::optional<qmtest::ScopedStoreLock> lock;
            std::optional<qmtest::ScopedStoreFault> injected;
            switch (testCase.fault) {
            case JournalFault::none:
                break;
            case JournalFault::busy:
                // Another connection takes the store's lock, so the start's connection cannot
                // write the journal.
                lock.emplace(journal.path());
                ASSERT_TRUE(lock->held());
                break;
            case JournalFault::clearFails:
                // Strikes the first write to SQLite's rollback file, where the clear's transaction
                // fails with a full disk.
                injected.emplace(journal.fileName() + "-journal", qmtest::FileOperation::write, 1,
                                 SQLITE_FULL);
                break;
            case JournalFault::writeFails:
                // Each commit syncs the file once: the clear's, then the new rows'.
                injected.emplace(journal.fileName(), qmtest::FileOperation::sync, 2,
                                 SQLITE_IOERR_FSYNC);
                break;
            }
            start(*installation, recorder);
            if (injected) {
                // Confirms the fault actually struck, so each case tests the failure its name
                // gives.
                EXPECT_TRUE(injected->struck());
            }
        }

        EXPECT_EQ(installation->journalCount(), testCase.rows);
        EXPECT_FALSE(installation->appState().checkCloudStatus());
        // Neither the live state nor its file may claim sync is on after any case.
        EXPECT_FALSE(installation->savedState().checkCloudStatus());
        if (testCase.fault == JournalFault::none) {
            EXPECT_EQ(synctest::namesFrom(recorder, &controller),
                      std::vector<std::string>{kSyncPending});
            EXPECT_EQ(controller.status(), SyncStatus::turningOn);
            EXPECT_TRUE(controller.journalsLocalChanges());
            // The no-fault case is the success path, so the failure checks below do not apply to
            // it.
            continue;
        }
        EXPECT_EQ(synctest::namesFrom(recorder, &controller),
                  std::vector<std::string>{kSyncStatus});
        const auto failed = recorder.last(kSyncStatus);
        EXPECT_TRUE(failed && failed->userInfo.find("error") &&
                    *failed->userInfo.find("error") == platform::PlistValue(true));
        EXPECT_EQ(controller.status(), SyncStatus::off);
        EXPECT_FALSE(controller.journalsLocalChanges());
        // A pass that ends well afterwards turns nothing on.
        controller.account().processQueueEnd(qm::CloudError::CloudErrorNone);
        EXPECT_EQ(controller.status(), SyncStatus::off);
        EXPECT_FALSE(installation->appState().checkCloudStatus());
    }
}

TEST_F(SyncStartTest, EditsAreJournalledFromTheTurnOnsJournalUntilItEnds)
{
    const auto installation = makeInstallation();
    auto& controller = installation->controller();
    auto& frontEnd = controller.swDataWrapper();
    auto& journal = installation->journal();
    const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
    // An edit made before the start is not journalled while sync is off.
    EXPECT_STORED(frontEnd.addCustomRulesDetails({synctest::makeRule("before", "p1")}));
    EXPECT_FALSE(journal.getCustomRuleRecord("before").value());

    start(*installation, recorder);
    ASSERT_EQ(controller.status(), SyncStatus::turningOn);
    ASSERT_FALSE(installation->appState().checkCloudStatus());
    EXPECT_STORED(frontEnd.addBlockerProfilesDetails({synctest::makeProfile("during")}));
    EXPECT_STORED(frontEnd.removeCustomRulesDetails({"r1"}));

    // The turn-on's journal rebuild picked up "before" from the stores.
    EXPECT_EQ(journal.getCustomRuleRecord("before").value()->operation,
              qm::SyncRecordOperation::save);
    EXPECT_EQ(journal.getBlockerProfileRecord("during").value()->operation,
              qm::SyncRecordOperation::save);
    // Edits made while turningOn are journalled too, and a removal is recorded as a delete.
    EXPECT_EQ(journal.getCustomRuleRecord("r1").value()->operation,
              qm::SyncRecordOperation::delete_);
    // The front end posts one pending notification per edit; the turn-on's own post comes from the
    // controller and is not counted here.
    EXPECT_EQ(synctest::namesFrom(recorder, &frontEnd),
              (std::vector<std::string>{kSyncPending, kSyncPending}));

    // A failed turn-on ends the journalling.
    controller.account().processQueueEnd(qm::CloudError::CloudErrorOther);
    ASSERT_EQ(controller.status(), SyncStatus::off);
    EXPECT_STORED(frontEnd.addCustomRulesDetails({synctest::makeRule("after", "p1")}));
    // Once the turn-on has failed, new edits are no longer journalled.
    EXPECT_FALSE(journal.getCustomRuleRecord("after").value());
}

TEST_F(SyncStartTest, AfterASuccessfulTurnOnTheAccountCheckAsksForAFetch)
{
    const auto installation = makeInstallation();
    auto& controller = installation->controller();
    const qmtest::NotificationRecorder recorder({kSyncStatus, kSyncPending});
    start(*installation, recorder);
    // A successful queue end completes the turn-on and switches sync on.
    controller.account().processQueueEnd(qm::CloudError::CloudErrorNone);
    ASSERT_EQ(controller.status(), SyncStatus::on);
    ASSERT_TRUE(installation->appState().checkCloudStatus());

    // An available account after sync is on triggers a fetch; the count of two includes the
    // start's own pending post.
    controller.account().processAccountStatus(platform::ck::AccountStatus::available, std::nullopt);

    ASSERT_TRUE(recorder.waitForCount(kSyncPending, 2));
    EXPECT_EQ(recorder.last(kSyncPending)->userInfo, (platform::PlistDictionary{{"fetch", true}}));
    EXPECT_EQ(controller.status(), SyncStatus::on);
    EXPECT_TRUE(installation->appState().checkCloudStatus());
}

} // namespace
