/*
 * Tests a Container against the CloudServer and backend from CloudTest, driving its databases,
 * account and push registration through the files in its own home directory. Operation callbacks
 * run on other threads, so tests log them in a CallLog and pump the main queue with waitFor until
 * the expected last entry shows up. Results are checked through the server directly, using the
 * same caller the container acts as. PollingClientTest swaps in a manual dispatch clock: nothing
 * polls until a test advances it by kCloudPollSeconds, which gives exact control over when account
 * changes, retries and pushes are noticed.
 */
#include "CloudTestSupport.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"
#include "platform/cloudkit/ModifyRecordZonesOperation.h"
#include "platform/cloudkit/ModifyRecordsOperation.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/RemoteNotifications.h"
#include "support/CompletionRecorder.h"

#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cloudtest {
namespace {

// Upper bound on every wait in this file; waitFor gives up and returns false once it passes, so a
// hang becomes a failed assertion instead of a stuck run.
constexpr double kPatienceSeconds = 10;

bool waitFor(const std::function<bool()>& condition)
{
    // Runs pending main-queue work on the calling thread while checking the condition, and returns
    // pumpUntil's answer on whether the condition came true in time.
    return platform::mainQueue().pumpUntil(condition, kPatienceSeconds);
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    // The temporary stream truncates any existing file, and it is closed at the end of the
    // statement, so the text is fully written before the caller reads the file back.
    std::ofstream(file) << text;
}

// The callbacks of one operation as they come: what, on which thread.
class CallLog {
public:
    // Callbacks can arrive on several threads, so every access takes the lock; each entry's thread
    // id is stored at the same index as its call.
    void add(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // True when the calling thread (the test's) made none of the logged calls; an empty log also
    // counts as true.
    bool onlyOtherThreads() const
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_threads.begin(), m_threads.end(), std::this_thread::get_id()) ==
               m_threads.end();
    }
    // False on an empty log, so waiting on it keeps going until at least one call has arrived.
    bool ended(const std::string& last) const
    {
        std::lock_guard lock(m_mutex);
        return !m_calls.empty() && m_calls.back() == last;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::thread::id> m_threads;
};

// A container of the parameter's cloud for an installation in a home of its own.
class ClientTest : public CloudTest {
protected:
    // m_home is declared before m_container, so the home directory exists before the container is
    // built on its path; m_backend belongs to the base and is ready first.
    ClientTest()
        : m_container(kContainer, m_backend, m_home.path())
    {
    }

    Database& database() { return m_container.privateCloudDatabase(); }

    // The caller the container acts as, from its home's files.
    Caller caller() { return m_container.session()->caller().value(); }

    // Saves the given zones and deletes none, then blocks until the completion arrives; returns
    // nullopt on success.
    std::optional<Error> modifyZones(std::vector<RecordZone> save)
    {
        qmtest::CompletionRecorder<std::optional<Error>> done;
        auto operation = std::make_shared<ModifyRecordZonesOperation>(std::move(save),
                                                                      std::vector<RecordZoneID>{});
        // Only the error is forwarded; the saved zones and deleted IDs passed to the completion
        // are dropped.
        operation->modifyRecordZonesCompletionBlock =
            [handler = done.handler()](const auto&, const auto&, const auto& error) {
                handler(error);
            };
        database().add(operation);
        EXPECT_TRUE(done.waitForCall());
        return std::get<0>(done.arguments());
    }

    // Saves one record through the client; the operation's error.
    std::optional<Error> saveThroughClient(Record record, CallLog* log = nullptr)
    {
        qmtest::CompletionRecorder<std::optional<Error>> done;
        auto operation = std::make_shared<ModifyRecordsOperation>(std::vector<Record>{record},
                                                                  std::vector<RecordID>{});
        // The log pointer is captured by value and may be null, in which case per-record results
        // are not recorded.
        operation->perRecordSaveBlock = [log](const RecordID& id, const Expected<Record>&) {
            if (log) {
                log->add("save " + id.recordName);
            }
        };
        operation->modifyRecordsCompletionBlock =
            [handler = done.handler()](const auto&, const auto&, const auto& error) {
                handler(error);
            };
        database().add(operation);
        EXPECT_TRUE(done.waitForCall());
        return std::get<0>(done.arguments());
    }

    qmtest::TempDir m_home;
    Container m_container;
};

QM_CLOUD_CONFORMANCE(ClientTest);

TEST_P(ClientTest, ThePublicDatabaseRefusesEveryOperationWithoutAskingTheCloud)
{
    // Creates the zone in the private database first, so the empty change list checked at the end
    // shows that the record sent to the public database did not land in it.
    ASSERT_FALSE(modifyZones({RecordZone{{kZone}}}));
    EXPECT_EQ(m_container.publicCloudDatabase().databaseScope(), DatabaseScope::publicScope);
    EXPECT_EQ(database().databaseScope(), DatabaseScope::privateScope);

    qmtest::CompletionRecorder<std::optional<Error>> done;
    auto operation = std::make_shared<ModifyRecordsOperation>(
        std::vector<Record>{profileRecord("shared")}, std::vector<RecordID>{});
    operation->modifyRecordsCompletionBlock =
        [handler = done.handler()](const auto&, const auto&, const auto& error) { handler(error); };
    m_container.publicCloudDatabase().add(operation);
    ASSERT_TRUE(done.waitForCall());

    const auto error = std::get<0>(done.arguments());
    ASSERT_TRUE(error);
    // The public database rejects the save with permissionFailure, while the private one accepted
    // the zone above.
    EXPECT_EQ(error->code, ErrorCode::permissionFailure);
    EXPECT_TRUE(changeNames(fetchZone(caller())).empty());
}

TEST_P(ClientTest, CallbacksComeOnOtherThreadsItemByItemThenOneCompletion)
{
    ASSERT_FALSE(modifyZones({RecordZone{{kZone}}}));
    const auto existing = save(caller(), profileRecord("gone"));
    auto unknown = profileRecord("unknown");
    // This record was never saved, yet it is sent with a change tag, so the server has no version
    // of it to match.
    unknown.setRecordChangeTag("999");

    CallLog log;
    auto operation =
        std::make_shared<ModifyRecordsOperation>(std::vector<Record>{profileRecord("new"), unknown},
                                                 std::vector<RecordID>{existing.recordID()});
    operation->qualityOfService = platform::QualityOfService::userInitiated;
    // Each entry carries 0 for success or the numeric error code, so one string captures both the
    // order of calls and their outcome.
    operation->perRecordSaveBlock = [&](const RecordID& id, const Expected<Record>& record) {
        log.add("save " + id.recordName + " " +
                std::to_string(record ? 0 : static_cast<int>(record.error().code)));
    };
    operation->perRecordDeleteBlock = [&](const RecordID& id, const std::optional<Error>& error) {
        log.add("delete " + id.recordName + " " +
                std::to_string(error ? static_cast<int>(error->code) : 0));
    };
    operation->modifyRecordsCompletionBlock = [&](const std::vector<Record>& saved,
                                                  const std::vector<RecordID>& deleted,
                                                  const std::optional<Error>& error) {
        log.add("done " + std::to_string(saved.size()) + " " + std::to_string(deleted.size()) +
                " " + std::to_string(error ? static_cast<int>(error->code) : 0));
    };
    database().add(operation);
    // Adding the same operation a second time must not run it again; a second run would add
    // duplicate entries and the expected list below would fail.
    database().add(operation); // runs once
    ASSERT_TRUE(waitFor([&] { return log.ended("done 0 0 2"); }));
    // Fixes the order: each save in the order given, then each delete, then exactly one
    // completion, which reports nothing saved, nothing deleted and an error.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"save new 22", "save unknown 11",
                                                     "delete gone 22", "done 0 0 2"}));
    // The main queue was pumped on this thread, but none of the callbacks ran on it.
    EXPECT_TRUE(log.onlyOtherThreads());
}

TEST_P(ClientTest, ZoneFetchesReportRecordsTokensAndCompletionsInOrder)
{
    ASSERT_FALSE(modifyZones({RecordZone{{kZone}}}));
    save(caller(), profileRecord("p1"));
    // p1 is deleted directly at the server, so the fetch has to report a deletion (with its record
    // type) and not a change.
    ASSERT_FALSE(m_server.modifyRecords(caller(), {}, {RecordID{"p1", kZone}}).error);
    save(caller(), profileRecord("p2"));

    CallLog log;
    auto operation = std::make_shared<FetchRecordZoneChangesOperation>(
        std::vector<RecordZoneID>{{kZone}, {"Missing"}},
        std::map<RecordZoneID, ZoneConfiguration>{});
    operation->recordChangedBlock = [&](const Record& record) {
        log.add("changed " + record.recordID().recordName);
    };
    operation->recordWithIDWasDeletedBlock = [&](const RecordID& id, const std::string& type) {
        log.add("deleted " + id.recordName + " " + type);
    };
    operation->recordZoneChangeTokensUpdatedBlock = [&](const RecordZoneID& zone, const auto&) {
        log.add("token " + zone.zoneName);
    };
    operation->recordZoneFetchCompletionBlock = [&](const RecordZoneID& zone, const auto& token,
                                                    bool moreComing, const auto& error) {
        log.add("zone " + zone.zoneName + (token ? " token" : "") + (moreComing ? " more" : "") +
                (error ? " " + std::to_string(static_cast<int>(error->code)) : ""));
    };
    operation->fetchRecordZoneChangesCompletionBlock = [&](const std::optional<Error>& error) {
        log.add("done " + std::to_string(error ? static_cast<int>(error->code) : 0));
    };
    database().add(operation);
    ASSERT_TRUE(waitFor([&] { return log.ended("done 2"); }));
    // Record changes come in the order they happened, then the zone's token update, then its
    // completion with a final token and no more pages; the missing zone gets only a completion
    // with an error, and the overall completion also carries an error code.
    EXPECT_EQ(log.calls(),
              (std::vector<std::string>{"deleted p1 Profiles", "changed p2", "token DataZone",
                                        "zone DataZone token", "zone Missing 26", "done 2"}));
}

TEST_P(ClientTest, WithTheNetworkDownOperationsFailWith3BeforeTheCloudIsAsked)
{
    ASSERT_FALSE(modifyZones({RecordZone{{kZone}}}));
    Fault fault;
    fault.code = ErrorCode::internalError;
    // A fault that fires only once: the first request to reach the server fails with
    // internalError, and later ones go through.
    fault.remaining = 1;
    ASSERT_TRUE(m_server.addFault(fault));
    // Marks this home's installation as offline, which the container reads from the home's files.
    ASSERT_TRUE(writeNetworkStatus(m_home.path(), false));

    CallLog log;
    const auto offline = saveThroughClient(profileRecord("p1"), &log);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->code, ErrorCode::networkUnavailable);
    // The offline save fails as a whole without reporting any per-record result.
    EXPECT_TRUE(log.calls().empty());
    // The one-shot fault is still there, because it was never consumed.
    EXPECT_EQ(m_server.faults().value().size(), 1U); // the cloud never saw the operation

    ASSERT_TRUE(writeNetworkStatus(m_home.path(), true));
    // The first save after coming back online uses up the fault; the next one succeeds.
    EXPECT_EQ(saveThroughClient(profileRecord("p1"))->code, ErrorCode::internalError);
    EXPECT_FALSE(saveThroughClient(profileRecord("p1")));
    // Only one p1 exists after the retry, so the failed attempts stored nothing.
    EXPECT_EQ(changeNames(fetchZone(caller())), (std::vector<std::string>{"p1"}));
}

TEST_P(ClientTest, TheHomesAccountDecidesStatusUserAndAccess)
{
    // A null file means no account file exists. readable is false in the cases where accountStatus
    // must also return an error as well as couldNotDetermine.
    const struct {
        const char* file;
        AccountStatus status;
        std::optional<std::string> user; // empty: the Unix user; nothing: no access
        bool readable;
    } cases[] = {
        {nullptr, AccountStatus::available, std::string(), true},
        {R"({"status": 1, "user": "carol"})", AccountStatus::available, "carol", true},
        {R"({"status": 3})", AccountStatus::noAccount, std::nullopt, true},
        {R"({"status": 4, "user": "carol"})", AccountStatus::temporarilyUnavailable, std::nullopt,
         true},
        {R"({"status": 7})", AccountStatus::couldNotDetermine, std::nullopt, false},
        {R"({"status": 1, "user": ""})", AccountStatus::couldNotDetermine, std::nullopt, false},
        {R"({"status": 1, "name": "carol"})", AccountStatus::couldNotDetermine, std::nullopt,
         false},
        {"{", AccountStatus::couldNotDetermine, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.file ? c.file : "no file";
        // Clears the previous case's file; removing a file that does not exist is not an error, so
        // the first case also starts with no file.
        std::filesystem::remove(accountFile(m_home.path()));
        if (c.file) {
            writeText(accountFile(m_home.path()), c.file);
        }
        qmtest::CompletionRecorder<AccountStatus, std::optional<Error>> status;
        m_container.accountStatus(status.handler());
        ASSERT_TRUE(status.waitForCall()) << what;
        EXPECT_EQ(std::get<0>(status.arguments()), c.status) << what;
        EXPECT_EQ(std::get<1>(status.arguments()).has_value(), !c.readable) << what;

        qmtest::CompletionRecorder<std::optional<RecordID>, std::optional<Error>> user;
        m_container.fetchUserRecordID(user.handler());
        ASSERT_TRUE(user.waitForCall()) << what;
        const auto& [recordID, error] = user.arguments();
        // Creating a zone shows whether the account actually grants access, not only what the
        // status reports.
        const auto access = modifyZones({RecordZone{{kZone}}});
        // No user: both the user record lookup and the zone write fail with notAuthenticated. This
        // covers the readable noAccount and temporarilyUnavailable cases as well as the unreadable
        // ones.
        if (!c.user) {
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code, ErrorCode::notAuthenticated) << what;
            ASSERT_TRUE(access) << what;
            EXPECT_EQ(access->code, ErrorCode::notAuthenticated) << what;
            continue;
        }
        ASSERT_TRUE(recordID) << what;
        EXPECT_FALSE(access) << what;
        if (!c.user->empty()) {
            EXPECT_EQ(recordID->recordName, *c.user) << what;
        } else {
            EXPECT_FALSE(recordID->recordName.empty()) << what; // the Unix user's name
        }
        // The caller the container uses for requests acts as the same user that fetchUserRecordID
        // reported.
        EXPECT_EQ(caller().scope.user, recordID->recordName) << what;
    }
    // The zone carol's installation saved is hers.
    const Caller carol{{kContainer, "carol"}, {}};
    // A fetch from the start, with no token, succeeds only if the zone exists in carol's database,
    // and it was created there during the "carol" case.
    EXPECT_FALSE(m_server.fetchZoneChanges(carol, {{{kZone}, std::nullopt}}).error);
}

// Containers whose polling runs on a manual dispatch clock, made first.
class PollingClientTest : public CloudTest {
protected:
    // Lets every poller look once and waits until each has looked.
    bool pollOnce()
    {
        // Relies on each poller setting a new wait after it looks. Advancing fires every waiting
        // timer, so the count climbing back to its earlier figure (for example 2, then fewer while
        // they run, then 2 again) means every poller has finished.
        const auto waiting = m_clock.waitingCount();
        m_clock.advance(kCloudPollSeconds);
        return waitFor([&] { return m_clock.waitingCount() >= waiting; });
    }

    // Declared before m_container, so the clock is constructed before the container and destroyed
    // after it.
    platform::ManualDispatchClock m_clock;
    qmtest::TempDir m_home;
    Container m_container{kContainer, m_backend, m_home.path()};
};

QM_CLOUD_CONFORMANCE(PollingClientTest);

TEST_P(PollingClientTest, AccountChangesArePosted)
{
    std::atomic<int> posts{0};
    const auto observation = platform::defaultCenter().addObserver(
        std::string(kAccountChangedNotification), &m_container, [&](const auto&) { ++posts; });
    ASSERT_TRUE(pollOnce());
    // The first poll only records the starting account and posts nothing.
    EXPECT_EQ(posts, 0);
    ASSERT_TRUE(writeAccount(m_home.path(), Account{AccountStatus::noAccount, "carol"}));
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(pollOnce());
    // Polling again with the account file unchanged posts nothing, so a post happens only when
    // something changes.
    EXPECT_EQ(posts, 1);
    writeText(accountFile(m_home.path()), "malformed");
    ASSERT_TRUE(pollOnce());
    // A malformed file counts as a change (to an undetermined status) and is posted.
    EXPECT_EQ(posts, 2);
}

TEST_P(PollingClientTest, AHangingOperationCompletesOnceTheFaultIsCleared)
{
    // The pollers' own waits, so the hanging operation can be seen as one wait more than this.
    const auto baseline = m_clock.waitingCount();
    Fault hang;
    hang.scope = FaultScope::hang;
    hang.operation = OperationKind::modifyRecordZones;
    const auto id = m_server.addFault(hang).value();

    qmtest::CompletionRecorder<std::optional<Error>> done;
    auto operation = std::make_shared<ModifyRecordZonesOperation>(
        std::vector<RecordZone>{RecordZone{{kZone}}}, std::vector<RecordZoneID>{});
    operation->modifyRecordZonesCompletionBlock =
        [handler = done.handler()](const auto&, const auto&, const auto& error) { handler(error); };
    m_container.privateCloudDatabase().add(operation);
    // The hung operation shows up as a single extra wait on the clock.
    ASSERT_TRUE(waitFor([&] { return m_clock.waitingCount() == baseline + 1; }));
    m_clock.advance(kCloudPollSeconds);
    // After the clock fires, the operation is still waiting and its completion has not been
    // called, so the fault keeps it hanging instead of failing it.
    ASSERT_TRUE(waitFor([&] { return m_clock.waitingCount() == baseline + 1; }));
    EXPECT_EQ(done.callCount(), 0);

    ASSERT_FALSE(m_server.clearFaults(id));
    // With the fault cleared, the next tick lets the zone save finish with no error.
    m_clock.advance(kCloudPollSeconds);
    ASSERT_TRUE(done.waitForCall());
    EXPECT_FALSE(std::get<0>(done.arguments()));
}

TEST_P(PollingClientTest, PushesReachTheOtherDeviceOnlyWhileItIsOnline)
{
    qmtest::TempDir otherHome;
    Container other(kContainer, m_backend, otherHome.path());
    std::vector<RemoteNotification> received;
    // Pushes are registered for the second installation, which has its own home and device.
    RemoteNotifications pushes(other.session(),
                               [&](const RemoteNotification& push) { received.push_back(push); });
    std::optional<std::vector<std::uint8_t>> token;
    bool registered = false;
    pushes.registerForRemoteNotifications([&](const auto& deviceToken, const auto& error) {
        EXPECT_FALSE(error);
        token = deviceToken;
        registered = true;
    });
    ASSERT_TRUE(waitFor([&] { return registered; }));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), kPushTokenSize);
    // The token returned to the caller is the one stored in that home's device identity file.
    EXPECT_EQ(readDeviceIdentity(otherHome.path())->pushToken, *token);
    struct stat status {};
    ASSERT_EQ(::stat(deviceFile(otherHome.path()).c_str(), &status), 0);
    // The device file must be readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600U);

    const auto mine = m_container.session()->caller().value();
    const auto theirs = other.session()->caller().value();
    ASSERT_NE(mine.device, theirs.device);
    ASSERT_FALSE(
        m_server.modifySubscriptions(theirs, {Subscription{"databaseChanges-b", {true, ""}}}, {})
            .error);
    createZone(mine);
    // The push is delivered on a poll, not when the zone is created.
    ASSERT_TRUE(pollOnce());
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), (RemoteNotification{kContainer, "databaseChanges-b"}));

    // Its own changes do not push it; while offline its pushes wait.
    save(theirs, profileRecord("theirs"));
    // Its own save is made before it goes offline; the two saves after that come from the first
    // device.
    ASSERT_TRUE(writeNetworkStatus(otherHome.path(), false));
    save(mine, profileRecord("p1"));
    save(mine, profileRecord("p2"));
    ASSERT_TRUE(pollOnce());
    // Runs any delivery that is already queued, so the count check below is not made too early.
    platform::mainQueue().pump();
    EXPECT_EQ(received.size(), 1U);
    ASSERT_TRUE(writeNetworkStatus(otherHome.path(), true));
    ASSERT_TRUE(pollOnce());
    // Back online, the two saves made while it was offline reach it as one push.
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    ASSERT_TRUE(pollOnce());
    platform::mainQueue().pump();
    // A further poll brings no repeat of that push.
    EXPECT_EQ(received.size(), 2U);

    pushes.unregisterForRemoteNotifications();
    // Unregistering removes the device from the server, so its ID no longer appears anywhere in
    // the dump.
    ASSERT_TRUE(
        waitFor([&] { return m_server.dump().value().find(theirs.device) == std::string::npos; }));
}

// A registration waiting for the network when the device is unregistered
// asks the cloud no more once the network is back: the device stays
// unregistered, and the registration's completion gets the error that held
// it back.
TEST_P(PollingClientTest, ARegistrationWaitingForTheNetworkRegistersNothingAfterAnUnregistration)
{
    qmtest::TempDir otherHome;
    Container other(kContainer, m_backend, otherHome.path());
    const auto device = other.session()->caller().value().device;
    const auto registeredInTheCloud = [&] {
        return m_server.dump().value().find(device) != std::string::npos;
    };
    RemoteNotifications pushes(other.session(), [](const RemoteNotification&) {});
    using Recorder =
        qmtest::CompletionRecorder<std::optional<std::vector<std::uint8_t>>, std::optional<Error>>;
    Recorder first;
    pushes.registerForRemoteNotifications(first.handler());
    ASSERT_TRUE(waitFor([&] { return first.callCount() > 0; }));
    // The first registration runs while online and puts the device into the cloud.
    ASSERT_TRUE(registeredInTheCloud());

    ASSERT_TRUE(writeNetworkStatus(otherHome.path(), false));
    Recorder waiting;
    const auto armed = m_clock.waitingCount();
    pushes.registerForRemoteNotifications(waiting.handler());
    // Offline, the new registration does not fail at once; it sets a wait on the clock, which
    // shows up as a rise in the waiting count.
    ASSERT_TRUE(waitFor([&] { return m_clock.waitingCount() > armed; }));
    pushes.unregisterForRemoteNotifications();
    ASSERT_TRUE(waitFor([&] { return !registeredInTheCloud(); }));

    ASSERT_TRUE(writeNetworkStatus(otherHome.path(), true));
    // One tick wakes the waiting registration now that the network is back.
    m_clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return waiting.callCount() > 0; }));
    const auto [token, error] = waiting.arguments();
    EXPECT_FALSE(token);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::networkUnavailable);
    EXPECT_FALSE(registeredInTheCloud());
}

} // namespace
} // namespace cloudtest
