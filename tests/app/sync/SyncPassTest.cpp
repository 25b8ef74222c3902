// The sync pass on a manual clock: admission, delays, reactions to the
// cloud's errors, the end of the queue and the pass time-out.

#include "SyncPassFixture.h"
#include "app/sync/CloudState.h"
#include "model/DateUtilities.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "storage/StoreStatements.h"
#include "support/NotificationRecorder.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using platform::ck::ErrorCode;
using platform::ck::Fault;
using platform::ck::FaultScope;
using platform::ck::OperationKind;
using platform::ck::Record;
using qm::CloudError;
using qm::SyncStatus;

using synctest::kZone;
using synctest::SyncPassTest;

const PlistDictionary kNoUserInfo;
const PlistDictionary kFetch{{"fetch", true}};

TEST(SyncPassDelayTest, TheDelayFollowsTheRequestTheRateDelayAndTheQueue)
{
    struct Case {
        const char* name;
        PlistDictionary request;
        double rateDelay;
        std::int64_t queueSize;
        double delay;
    };
    const Case cases[] = {
        {"no user info waits the rate delay", kNoUserInfo, 2.0, 1, 2.0},
        {"no user info, raised delay", kNoUserInfo, 32.0, 1, 32.0},
        {"fetch starts at once", kFetch, 2.0, 3, 0.0},
        {"a raised delay wins over fetch", kFetch, 32.0, 1, 32.0},
        {"fetch NO waits while passes are queued", {{"fetch", false}}, 2.0, 1, 2.0},
        {"activity alone waits too", {{"activity", true}}, 2.0, 2, 2.0},
        {"an empty queue does not wait", {{"activity", true}}, 2.0, 0, 0.0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(qm::syncPassDelay(testCase.request, testCase.rateDelay, testCase.queueSize),
                  testCase.delay);
    }
}

TEST(SyncPassContextTest, FetchAndActivityAreReadFromTheirOwnKeys)
{
    struct Case {
        const char* name;
        PlistDictionary request;
        bool fetch;
        bool activity;
    };
    const Case cases[] = {
        {"no user info", kNoUserInfo, false, false},
        {"fetch alone", kFetch, true, false},
        {"activity alone", {{"activity", true}}, false, true},
        {"both", {{"fetch", true}, {"activity", true}}, true, true},
        {"fetch NO, activity YES", {{"fetch", false}, {"activity", true}}, false, true},
        {"fetch YES, activity NO", {{"fetch", true}, {"activity", false}}, true, false},
        {"numbers count as flags",
         {{"fetch", std::int64_t{0}}, {"activity", std::int64_t{1}}},
         false,
         true},
        {"other keys are no flags", {{"fetched", true}, {"activities", true}}, false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto pass = qm::makeSyncPass(testCase.request, 7);
        EXPECT_EQ(pass->fetch, testCase.fetch);
        EXPECT_EQ(pass->activity, testCase.activity);
        EXPECT_EQ(pass->request, testCase.request);
        EXPECT_EQ(pass->generation, 7U);
    }
}

TEST_F(SyncPassTest, ABurstWhileAPassWaitsAdmitsFiveAtMostAndEveryAdmittedOneRuns)
{
    request(kNoUserInfo);
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    for (int index = 0; index < 6; ++index) {
        request(kNoUserInfo);
        EXPECT_LE(controller().syncQueue().queueSize(), qm::SyncPassScheduler::kQueueLimit);
    }
    EXPECT_EQ(controller().syncQueue().queueSize(), qm::SyncPassScheduler::kQueueLimit);

    drain();
    EXPECT_EQ(controller().passesRun(), 5);
    EXPECT_EQ(m_recorder.count("syncActivity"), 1U) << "only the pass that empties the queue";
}

TEST_F(SyncPassTest, TheCloudSeesOnePassAtATime)
{
    // Five passes that each reach the cloud: an upload, then fetches.
    addRules("p1", 1, 1);
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    for (int index = 0; index < 4; ++index) {
        request(kFetch);
    }
    const auto before = m_timedBackend->calls().size();
    drain();
    EXPECT_EQ(controller().passesRun(), 5);

    const auto calls = m_timedBackend->calls();
    ASSERT_GE(calls.size(), before + 5);
    for (auto call = calls.begin() + 1; call != calls.end(); ++call) {
        EXPECT_LE((call - 1)->end, call->start) << "operation " << call - calls.begin();
    }
}

TEST_F(SyncPassTest, RefusedRequestsLeaveNoTrace)
{
    struct Case {
        const char* name;
        std::function<void(synctest::Installation&)> refuse;
    };
    const Case cases[] = {
        {"sync off", [](synctest::Installation& home) { home.setSyncSwitch(false); }},
        {"no account",
         [](synctest::Installation& home) {
             home.setSyncSwitch(false);
             home.controller().account().processAccountStatus(
                 platform::ck::AccountStatus::noAccount, std::nullopt);
             home.setSyncSwitch(true);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        synctest::Installation home(m_backend);
        home.controller().account().processAccountStatus(platform::ck::AccountStatus::available,
                                                         std::nullopt);
        home.setSyncSwitch(true);
        testCase.refuse(home);
        home.controller().pendingSyncNotification(kFetch);
        EXPECT_EQ(home.controller().syncQueue().queueSize(), 0);
        EXPECT_FALSE(home.controller().syncQueue().passDelayed());
    }
}

TEST_F(SyncPassTest, AnEmptyJournalAsksTheServerOnlyForAFetch)
{
    // Any fetch of the database fails and raises the server flag.
    addFault(fault(OperationKind::fetchDatabaseChanges, ErrorCode::internalError));

    request(kNoUserInfo);
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    m_clock.advance(1.9);
    EXPECT_TRUE(controller().syncQueue().passDelayed()) << "a request without fetch waits 2 s";
    m_clock.advance(0.1);
    ASSERT_TRUE(waitForPasses(1));
    EXPECT_FALSE(controller().account().serverFailure())
        << "nothing sent, no fetch: no server call";

    request(kFetch);
    ASSERT_TRUE(advanceDelay(0));
    ASSERT_TRUE(waitForPasses(2));
    EXPECT_TRUE(controller().account().serverFailure());
}

TEST_F(SyncPassTest, ARateLimitDelaysTheNextPassByRetryAfterPlusTwoSecondsOnce)
{
    auto limited = fault(OperationKind::modifyRecords, ErrorCode::requestRateLimited);
    limited.retryAfterSeconds = 30;
    limited.remaining = 1;
    addFault(limited);
    // The edit asks for the pass.
    addRules("p1", 1, 1);
    ASSERT_TRUE(advanceDelay(2));
    ASSERT_TRUE(waitForPasses(1));
    ASSERT_EQ(m_recorder.last("syncPending")->userInfo, kNoUserInfo) << "the same request again";
    EXPECT_EQ(controller().syncQueue().rateDelay(), 32);

    // The clock fires a delay's work only when it is due: short of it, the
    // pass still waits.
    const auto delayOfTheWaitingPass = [&] {
        const auto pass = controller().syncQueue().runningPass().lock();
        return pass ? pass->delay : -1;
    };
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    EXPECT_EQ(delayOfTheWaitingPass(), 32);
    m_clock.advance(31.9);
    EXPECT_TRUE(controller().syncQueue().passDelayed());
    m_clock.advance(0.1);
    ASSERT_TRUE(eventually([&] { return !controller().syncQueue().passDelayed(); }));
    EXPECT_EQ(controller().syncQueue().rateDelay(), 2) << "a raised delay lasts one pass";
    ASSERT_TRUE(waitForPasses(2));
    EXPECT_EQ(m_installation.journalCount(), 0);

    request(kNoUserInfo);
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    EXPECT_EQ(delayOfTheWaitingPass(), 2);
    m_clock.advance(1.9);
    EXPECT_TRUE(controller().syncQueue().passDelayed());
    m_clock.advance(0.1);
    ASSERT_TRUE(waitForPasses(3));
}

TEST_F(SyncPassTest, ExpiredTokensAreClearedAndTheNextPassFetchesTheWholeZoneOnce)
{
    synctest::Installation other(m_backend);
    const auto saveRules = [&](int first, int count) {
        std::vector<Record> records;
        for (int index = first; index < first + count; ++index) {
            const auto rule = synctest::makeRule("s" + std::to_string(index), "p1");
            records.push_back(
                *qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save).convertToRecord(kZone));
        }
        ASSERT_FALSE(m_server.modifyRecords(other.caller(), records, {}).error);
    };
    saveRules(1, 3);
    request(kFetch);
    drain();
    ASSERT_TRUE(waitForPasses(1));
    ASSERT_TRUE(controller().account().committedTokens().dataZoneToken);
    ASSERT_EQ(m_installation.database().getCustomRules().value().size(), 3U);

    ASSERT_FALSE(m_server.expireTokens(std::nullopt));
    saveRules(4, 1);
    request(kFetch);
    ASSERT_TRUE(advanceDelay(0));
    ASSERT_TRUE(waitForPasses(2));
    EXPECT_FALSE(controller().account().committedTokens().databaseToken);
    EXPECT_FALSE(controller().account().committedTokens().dataZoneToken);
    EXPECT_EQ(m_recorder.last("syncPending")->userInfo, kFetch);

    drain();
    EXPECT_EQ(controller().passesRun(), 3);
    EXPECT_EQ(m_installation.database().getCustomRules().value().size(), 4U) << "no duplicate rows";
    EXPECT_TRUE(controller().account().committedTokens().dataZoneToken);
    EXPECT_TRUE(m_installation.savedState().cloud.contains("tokens"));
}

// A profile store replaced by its template lost what the committed tokens
// say was fetched into it: they are forgotten (also in the saved state), and
// the next pass fetches the whole zone again.
TEST_F(SyncPassTest, AReplacedProfileStoreForgetsTheTokensAndIsFilledAgain)
{
    synctest::Installation other(m_backend);
    std::vector<Record> records;
    std::vector<std::string> ruleIDs;
    for (int index = 1; index <= 3; ++index) {
        const auto rule = synctest::makeRule("s" + std::to_string(index), "p1");
        ruleIDs.push_back(*rule->ruleID());
        records.push_back(
            *qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save).convertToRecord(kZone));
    }
    ASSERT_FALSE(m_server.modifyRecords(other.caller(), records, {}).error);
    request(kFetch);
    drain();
    ASSERT_EQ(m_installation.database().getCustomRules().value().size(), 3U);
    ASSERT_TRUE(controller().account().committedTokens().dataZoneToken);
    auto& database = m_installation.database();
    EXPECT_STORED(database.queue().sync([&] {
        return qm::runTransaction(database, [&] { return database.removeCustomRules(ruleIDs); });
    }));

    EXPECT_STORED(controller().recoverStores({.profileStore = true}));

    EXPECT_EQ(controller().account().committedTokens(), qm::SyncTokens());
    EXPECT_EQ(qm::cloud_state::tokens(m_installation.savedState()), qm::SyncTokens());
    request(kFetch);
    drain();
    EXPECT_EQ(m_installation.database().getCustomRules().value().size(), 3U);
}

// A journal replaced by its template lost the changes waiting for upload:
// the whole profile store is journalled again, and the next pass uploads it.
TEST_F(SyncPassTest, AReplacedJournalHasTheWholeStoreJournalledAndUploaded)
{
    auto& database = m_installation.database();
    std::vector<qm::CustomRulePtr> rules;
    for (int index = 1; index <= 5; ++index) {
        rules.push_back(synctest::makeRule("r" + std::to_string(index), "p1"));
    }
    // What the store holds and the lost journal named.
    EXPECT_STORED(database.queue().sync([&] {
        return qm::runTransaction(database, [&] {
            return qm::allOf(
                [&] { return database.addBlockerProfiles({synctest::makeProfile("p1")}, false); },
                [&] { return database.addCustomRules(rules, false); });
        });
    }));
    ASSERT_EQ(m_installation.journalCount(), 0);

    EXPECT_STORED(controller().recoverStores({.journal = true}));

    EXPECT_EQ(m_installation.journalCount(), 6);
    request(kFetch);
    drain();
    EXPECT_EQ(serverCount("Profiles"), 1U);
    EXPECT_EQ(serverCount("CustomRules"), 5U);
    EXPECT_EQ(m_installation.journalCount(), 0);
}

// A merge whose look-up cannot read the profile store ends the pass as
// failed: nothing of the merge is written (no local profile or rule taken
// for added and stored a second time) and the change tokens stay, so that
// the next pass fetches the same changes and merges them.
TEST_F(SyncPassTest, AMergeThatCannotReadTheLocalItemsEndsThePassAndTheNextOneMergesThem)
{
    EXPECT_STORED(
        controller().swDataWrapper().addBlockerProfilesDetails({synctest::makeProfile("p1")}));
    addRules("p1", 1, 1);
    request(kNoUserInfo);
    drain();
    ASSERT_TRUE(waitForPasses(1));
    ASSERT_EQ(m_installation.journalCount(), 0);
    const auto tokensBefore = controller().account().committedTokens();
    ASSERT_TRUE(tokensBefore.dataZoneToken);
    // Another installation renames both, later.
    synctest::Installation other(m_backend);
    std::vector<Record> theirs;
    const auto fetched = m_server.fetchZoneChanges(other.caller(), {{{kZone}, {}}});
    for (const auto& page : fetched.zones.front().pages) {
        for (const auto& change : page.changes) {
            if (const auto* record = std::get_if<Record>(&change)) {
                const bool profile = record->recordType() == qm::BlockerProfileRecord::kRecordType;
                Record renamed = *record;
                renamed.setObject(profile ? "name" : "ruleName", std::string("Theirs"));
                renamed.setObject(profile ? "modDate" : "modData", qm::currentTimestamp() + 100);
                theirs.push_back(std::move(renamed));
            }
        }
    }
    ASSERT_EQ(theirs.size(), 2U);
    ASSERT_FALSE(m_server.modifyRecords(other.caller(), theirs, {}).error);
    const auto names = [&] {
        std::vector<std::string> stored;
        const auto profiles = m_installation.database().getBlockerProfiles().value();
        for (const auto& profile : profiles) {
            stored.push_back(profile->name().value_or(""));
        }
        const auto rules = m_installation.database().getCustomRules().value();
        for (const auto& rule : rules) {
            stored.push_back(rule->ruleName().value_or(""));
        }
        return stored;
    };
    const auto namesBefore = names();

    {
        // The merge's third read of the profile store, after the active
        // profile's and its rules', is the look-up of the local profiles.
        const qmtest::ScopedStoreFault injected(m_installation.database().fileName(),
                                                qmtest::FileOperation::read, 3, SQLITE_IOERR_READ);
        const platform::LogCapture log;
        const auto passes = controller().passesRun();
        request(kFetch);
        ASSERT_TRUE(advanceDelay(0));
        ASSERT_TRUE(waitForPasses(passes + 1));
        EXPECT_TRUE(injected.struck());
        EXPECT_TRUE(log.contains("Sync: the local items could not be read for the merge"));
    }
    EXPECT_EQ(names(), namesBefore);
    EXPECT_EQ(controller().account().committedTokens(), tokensBefore);
    EXPECT_EQ(m_recorder.count("syncRules"), 1U) << "only the first pass's";

    // No failure flag holds the next pass back: it follows the retry wait.
    EXPECT_FALSE(controller().account().serverFailure());
    drain();
    EXPECT_EQ(names(), (std::vector<std::string>{"Theirs", "Theirs"}));
    EXPECT_NE(controller().account().committedTokens(), tokensBefore);
}

// A store of this machine that fails inside a pass is no fault of the
// cloud's: the pass ends as a local failure without a failure flag, and the
// next pass follows after the short retry wait and does the work.
TEST_F(SyncPassTest, ALocalStoreFailureEndsThePassAndTheNextOneRetriesSoonWithoutAFlag)
{
    struct Case {
        const char* name;
        std::string file;
        qmtest::FileOperation operation;
        // Counted from the pass's start: the journal's first read is the
        // upload's; the profile store's third read is the merge's look-up of
        // the local items (after the active profile's and its rules'); its
        // first write is the merge's.
        int nth;
        int sqliteCode;
    };
    const std::string data = m_installation.database().fileName();
    const Case cases[] = {
        {"read", data, qmtest::FileOperation::read, 3, SQLITE_IOERR_READ},
        {"write", data + "-journal", qmtest::FileOperation::write, 1, SQLITE_FULL},
        {"journal", m_installation.journal().fileName(), qmtest::FileOperation::read, 1,
         SQLITE_IOERR_READ},
    };
    synctest::Installation other(m_backend);
    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++index;
        const std::string theirs = "theirs" + std::to_string(index);
        const auto rule = synctest::makeRule(theirs, "p1");
        ASSERT_FALSE(m_server
                         .modifyRecords(other.caller(),
                                        {*qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save)
                                              .convertToRecord(kZone)},
                                        {})
                         .error);
        const auto passes = controller().passesRun();
        // The edit asks for the pass: it uploads the rule, then fetches.
        addRules("p1", index, 1);
        ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
        const auto failed = controller().syncQueue().runningPass().lock();
        ASSERT_TRUE(failed);
        const auto tokensBefore = controller().account().committedTokens();
        {
            const qmtest::ScopedStoreFault injected(testCase.file, testCase.operation, testCase.nth,
                                                    testCase.sqliteCode);
            m_clock.advance(failed->delay);
            ASSERT_TRUE(waitForPasses(passes + 1));
            EXPECT_TRUE(injected.struck());
        }
        EXPECT_EQ(failed->outcome, CloudError::CloudErrorLocalFailure);
        EXPECT_FALSE(controller().account().serverFailure());
        EXPECT_FALSE(controller().account().networkFailure());
        EXPECT_EQ(controller().account().committedTokens(), tokensBefore);
        EXPECT_EQ(m_recorder.last("syncPending")->userInfo, kNoUserInfo) << "the same request";

        ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
        const auto retry = controller().syncQueue().runningPass().lock();
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->delay,
                  qm::SyncPassRunner::kStoreFailureRetrySeconds + qm::kUsualSyncDelay);
        m_clock.advance(retry->delay);
        ASSERT_TRUE(waitForPasses(passes + 2));
        EXPECT_EQ(retry->outcome, CloudError::CloudErrorNone);
        EXPECT_NE(m_installation.database().getCustomRule(theirs).value(), nullptr);
        EXPECT_NE(controller().account().committedTokens(), tokensBefore);
        // A rule sent again without its system fields may take one more pass.
        drain();
        EXPECT_EQ(m_installation.journalCount(), 0);
    }
}

TEST_F(SyncPassTest, OnlyThePassThatDrainsTheQueueSavesTheStateAndResetsTheConflictCounter)
{
    Fault changed = fault(OperationKind::modifyRecords, ErrorCode::serverRecordChanged);
    changed.scope = FaultScope::item;
    changed.target = "r1";
    changed.remaining = 1;
    addFault(changed);
    // The edit's pass, and one more waiting.
    const auto timestamp = [&] {
        const auto state = m_installation.savedState();
        const auto* saved = state.cloud.find("timestamp");
        return saved ? std::optional<platform::PlistValue>(*saved) : std::nullopt;
    };
    const auto before = timestamp();
    addRules("p1", 1, 1);
    request(kNoUserInfo);
    ASSERT_TRUE(advanceDelay(2));
    ASSERT_TRUE(waitForPasses(1));
    EXPECT_EQ(controller().runner().conflictCounter(), 1);
    EXPECT_EQ(timestamp(), before);
    EXPECT_EQ(m_recorder.count("syncActivity"), 0U);

    drain();
    EXPECT_GE(controller().passesRun(), 2);
    EXPECT_EQ(controller().runner().conflictCounter(), 0);
    EXPECT_NE(timestamp(), before);
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(m_recorder.count("syncActivity"), 1U);
}

TEST_F(SyncPassTest, AThousandProfilesGoOutInBatchesWithinTheRequestLimit)
{
    std::vector<qm::BlockerProfilePtr> profiles;
    std::vector<qm::CustomRulePtr> rules;
    for (int index = 0; index < 1000; ++index) {
        profiles.push_back(synctest::makeProfile("p" + std::to_string(index)));
        rules.push_back(
            synctest::makeRule("r" + std::to_string(index), "p" + std::to_string(index)));
    }
    EXPECT_STORED(controller().swDataWrapper().addBlockerProfilesDetails(profiles));
    EXPECT_STORED(controller().swDataWrapper().addCustomRulesDetails(rules));

    request(kNoUserInfo);
    drain();
    // Halved once for the run: a batch that went up is not sent at a size
    // refused already.
    EXPECT_LE(controller().passesRun(), 9);
    EXPECT_EQ(controller().runner().batchSize(), qm::SyncPassRunner::kBatchSize)
        << "restored once the journal is empty";
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_GE(serverCount("Profiles"), 1000U);
    EXPECT_EQ(serverCount("CustomRules"), 1000U);
}

// A request over the limits as a whole says nothing about which of its rows
// is too big: each refusal halves the batch from the rows it held and asks
// for the next pass, and none counts against a row until a request of a
// single row is refused; so five in a row (the drop limit of a refused row)
// lose nothing, and the batch is back to its size once the journal is empty.
TEST_F(SyncPassTest, FiveWholeRequestsOverTheLimitsHalveTheBatchEachTimeAndKeepTheJournal)
{
    auto limits = fault(OperationKind::modifyRecords, ErrorCode::limitExceeded);
    limits.remaining = qm::SyncPassRunner::kFailureLimit;
    addFault(limits);
    addRules("p1", 1, 20);
    const auto ruleRows = [&] { return m_installation.journal().getCustomRuleRecords(-1).value(); };
    ASSERT_EQ(ruleRows().size(), 20U);
    // 20 rows sent, then 10, 5, 2 and 1; the fifth refusal names its one row.
    const std::int64_t batchSizes[] = {10, 5, 2, 1, 1};
    const std::int64_t counted[] = {0, 0, 0, 0, 1};

    for (std::int64_t refusal = 1; refusal <= qm::SyncPassRunner::kFailureLimit; ++refusal) {
        SCOPED_TRACE(refusal);
        ASSERT_TRUE(advanceDelay(2));
        ASSERT_TRUE(waitForPasses(refusal));
        EXPECT_EQ(controller().runner().batchSize(), batchSizes[refusal - 1]);
        const auto rows = ruleRows();
        EXPECT_EQ(rows.size(), 20U);
        std::int64_t failures = 0;
        for (const auto& row : rows) {
            failures += row->failures;
        }
        EXPECT_EQ(failures, counted[refusal - 1]);
    }

    drain();
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_EQ(serverCount("CustomRules"), 20U);
    EXPECT_EQ(controller().runner().batchSize(), qm::SyncPassRunner::kBatchSize);
}

TEST_F(SyncPassTest, ATurnOnThatFailsEndsAtStatusOff)
{
    struct Case {
        const char* name;
        ErrorCode code;
        bool dropsLaterRequests;
    };
    const Case cases[] = {
        {"network unavailable: networkFailure", ErrorCode::networkUnavailable, true},
        {"quota exceeded: quotaLimit", ErrorCode::quotaExceeded, false},
        {"not authenticated: other", ErrorCode::notAuthenticated, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_FALSE(m_server.clearFaults(std::nullopt));
        auto& home = m_installation;
        home.setSyncSwitch(false);
        qmtest::NotificationRecorder recorder({"syncStatus"});
        addFault(fault(OperationKind::fetchDatabaseChanges, testCase.code));

        platform::defaultCenter().post("syncStart");
        ASSERT_TRUE(eventually([&] {
            return home.controller().syncQueue().passDelayed() ||
                   home.controller().status() != SyncStatus::turningOn;
        }));
        m_clock.advance(0);
        ASSERT_TRUE(eventually([&] { return home.controller().status() == SyncStatus::off; }));
        ASSERT_TRUE(recorder.waitForCount("syncStatus", 2));
        EXPECT_EQ(recorder.last("syncStatus")->userInfo, (PlistDictionary{{"error", true}}));
        EXPECT_FALSE(home.appState().checkCloudStatus());
        // The pass's end still saves the state after the posts.
        ASSERT_TRUE(eventually([&] { return home.controller().syncIdle(); }));

        home.controller().pendingSyncNotification(kFetch);
        EXPECT_EQ(home.controller().syncQueue().queueSize(), 0) << "status off drops every request";
        EXPECT_EQ(home.controller().networkFailure(), testCase.dropsLaterRequests);
    }
}

TEST_F(SyncPassTest, AHungPassTimesOutCommitsNothingAndItsLateCallbacksChangeNothing)
{
    addRules("p1", 1, 1);
    Fault hang = fault(OperationKind::modifyRecords, ErrorCode::internalError);
    hang.scope = FaultScope::hang;
    addFault(hang);
    // The edit's pass, and one more.
    request(kNoUserInfo);
    ASSERT_TRUE(advanceDelay(2));
    ASSERT_TRUE(eventually([&] { return !controller().syncQueue().passDelayed(); }));
    const auto hungPass = controller().syncQueue().runningPass();
    m_clock.advance(qm::SyncPassScheduler::kPassTimeout - 2 - 0.5);
    EXPECT_EQ(controller().passesRun(), 0) << "the pass has not run out yet";
    EXPECT_FALSE(controller().syncQueue().passDelayed()) << "and the next one waits for it";
    m_clock.advance(0.5);
    ASSERT_TRUE(waitForPasses(1));
    EXPECT_FALSE(controller().account().committedTokens().dataZoneToken);

    // The second pass hangs in its turn and runs out too.
    ASSERT_TRUE(advanceDelay(2));
    const auto secondPass = controller().syncQueue().runningPass();
    m_clock.advance(qm::SyncPassScheduler::kPassTimeout);
    ASSERT_TRUE(waitForPasses(2));
    EXPECT_EQ(controller().syncQueue().queueSize(), 0);
    const auto rulesPosted = m_recorder.count("syncRules");

    // The late answers land, and are taken once both passes are gone.
    ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    ASSERT_TRUE(pollUntil([&] {
        return serverCount("CustomRules") == 1 && hungPass.expired() && secondPass.expired();
    }));
    EXPECT_EQ(m_recorder.count("syncRules"), rulesPosted) << "no merge after the end";
    EXPECT_EQ(m_installation.journalCount(), 1) << "no clean-up after the end";
    EXPECT_FALSE(controller().account().committedTokens().dataZoneToken);
    EXPECT_EQ(controller().passesRun(), 2);

    request(kNoUserInfo);
    drain();
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_TRUE(controller().account().committedTokens().dataZoneToken);
}

TEST_F(SyncPassTest, AStopForTheQuitEndsTheRunningPassAndAdmitsNoMore)
{
    addRules("p1", 1, 1);
    Fault hang = fault(OperationKind::modifyRecords, ErrorCode::internalError);
    hang.scope = FaultScope::hang;
    addFault(hang);
    // The edit's pass hangs in its upload; one more waits behind it.
    request(kNoUserInfo);
    ASSERT_TRUE(eventually([&] { return controller().syncQueue().passDelayed(); }));
    const auto armed = m_clock.waitingCount();
    m_clock.advance(2);
    // The hung upload's next look at the fault takes the delay's place.
    ASSERT_TRUE(eventually([&] {
        return !controller().syncQueue().passDelayed() && m_clock.waitingCount() >= armed;
    }));
    ASSERT_EQ(controller().syncQueue().queueSize(), 2);
    const auto hungPass = controller().syncQueue().runningPass();
    const auto activities = m_recorder.count("syncActivity");

    controller().stopPasses();
    EXPECT_TRUE(controller().syncIdle());
    EXPECT_EQ(controller().syncQueue().queueSize(), 0);
    request(kFetch);
    EXPECT_EQ(controller().syncQueue().queueSize(), 0) << "nothing admitted after the stop";

    // The hung upload's answer, the time-out and the dropped pass's turn
    // all come after the stop and change nothing.
    m_clock.advance(qm::SyncPassScheduler::kPassTimeout);
    ASSERT_FALSE(m_server.clearFaults(std::nullopt));
    ASSERT_TRUE(pollUntil([&] { return serverCount("CustomRules") == 1 && hungPass.expired(); }));
    platform::mainQueue().pump();
    EXPECT_EQ(controller().passesRun(), 0);
    EXPECT_FALSE(controller().syncQueue().passDelayed());
    EXPECT_EQ(m_installation.journalCount(), 1) << "no clean-up after the stop";
    EXPECT_FALSE(controller().account().committedTokens().dataZoneToken);
    EXPECT_EQ(m_recorder.count("syncActivity"), activities);
    EXPECT_EQ(m_recorder.count("syncRules"), 0U);
}

TEST_F(SyncPassTest, ANetworkBackWhilePassesWaitIsCheckedAgainWhenTheLastOneEnds)
{
    // The edit's pass meets the network down; one more waits behind it.
    ASSERT_TRUE(platform::ck::writeNetworkStatus(m_installation.home(), false));
    addRules("p1", 1, 1);
    request(kNoUserInfo);
    ASSERT_TRUE(advanceDelay(2));
    ASSERT_TRUE(waitForPasses(1));
    ASSERT_TRUE(controller().networkFailure());

    // Back while the second pass waits: it uploads, and the queue's end
    // clears the flag with a fetch.
    ASSERT_TRUE(platform::ck::writeNetworkStatus(m_installation.home(), true));
    controller().account().checkNetworkStatus(true);
    drain();
    EXPECT_EQ(m_installation.journalCount(), 0);
    EXPECT_FALSE(controller().networkFailure());
    EXPECT_EQ(m_recorder.last("syncPending")->userInfo, kFetch);

    // So the next push is taken and brings the other device's change.
    synctest::Installation other(m_backend);
    const auto rule = synctest::makeRule("s1", "p1");
    ASSERT_FALSE(m_server
                     .modifyRecords(other.caller(),
                                    {*qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save)
                                          .convertToRecord(kZone)},
                                    {})
                     .error);
    request({{"fetch", true}, {"activity", true}});
    EXPECT_EQ(controller().syncQueue().queueSize(), 1) << "the push is admitted";
    drain();
    EXPECT_EQ(m_installation.database().getCustomRules().value().size(), 2U);
}

} // namespace
