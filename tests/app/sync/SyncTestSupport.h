#pragma once

#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "platform/DelayedDispatch.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "support/NotificationRecorder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace synctest {

// The zone that holds the profile and rule records.
inline constexpr const char* kZone = "DataZone";
// The clock's reading where a test fixes it.
inline constexpr double kNow = 1800000000;
// The notification of edits waiting for a pass.
inline const std::string kSyncPending = "syncPending";

// A judge of rules that takes every one, without running the browser.
qm::RuleChecker takesEveryRule();

// One installation of the program: a home of its own with its state and
// stores, and a sync controller over the given cloud.
class Installation {
public:
    // `change` edits the new state before the controller reads it; `check`
    // judges the rules that arrive.
    explicit Installation(std::shared_ptr<platform::ck::Backend> backend,
                          const std::function<void(qm::AppStateData&)>& change = {},
                          qm::RuleChecker check = takesEveryRule());
    // Stops the passes, then waits until no completion of the controller
    // holds it any more.
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // A quit and a new start of the program in the same home: the controller
    // let go as above and the stores closed, then the state read again from
    // its file, the stores opened again and a new controller made over them.
    // The references handed out before are gone.
    void restart();

    const std::filesystem::path& home() const { return m_home.path(); }
    qm::AppState& appState() { return *m_appState; }
    qm::SWDataDatabase& database() { return m_stores->database; }
    qm::SWSearchDatabase& searchDatabase() { return m_stores->searchDatabase; }
    qm::SWCloudDatabase& journal() { return m_stores->journal; }
    qm::CloudController& controller() { return *m_controller; }

    // The cloud's view of this installation: its user and device.
    platform::ck::Caller caller() const;
    // The state as its file holds it.
    qm::AppStateData savedState() const;
    void setSyncSwitch(bool on);
    // Profile and rule records of the journal.
    std::int64_t journalCount();

private:
    void start(const std::function<void(qm::AppStateData&)>& change);
    void quit();

    struct Stores {
        qm::SWDataDatabase database;
        qm::SWSearchDatabase searchDatabase;
        qm::SWCloudDatabase journal;
    };

    qmtest::TempDir m_home;
    std::unique_ptr<qm::AppState> m_appState;
    std::unique_ptr<Stores> m_stores;
    std::shared_ptr<platform::ck::Backend> m_backend;
    const qm::RuleChecker m_check;
    std::shared_ptr<qm::CloudController> m_controller;
};

// The embedded cloud in a folder of its own, administered through its
// server, and a manual clock for the stand-in's polls and waits. The stores
// a test opens pass through the store fault seam (support/StoreFaults.h).
class SyncTest : public testing::Test {
protected:
    SyncTest();

    // Injects a fault; the test fails when it cannot.
    void addFault(platform::ck::Fault fault);
    // Moves the clock on by one poll of the stand-in.
    void poll();
    // Polls until the condition holds (at most a minute): a hung operation
    // sets up its next look only after its last one ran, which may come
    // after a single poll's move of the clock.
    bool pollUntil(const std::function<bool()>& condition);

    qmtest::TempDir m_cloudFolder;
    platform::ManualDispatchClock m_clock;
    std::shared_ptr<platform::ck::SqliteBackend> m_backend;
    platform::ck::CloudServer m_server;
};

// The steps of a pass, driven one by one and waited for (at most a minute).
struct UploadResult {
    std::vector<platform::ck::Record> recordsToSave;
    std::vector<platform::ck::RecordID> recordIDsToDelete;
    std::optional<platform::ck::Error> error;
};
// A pass context started now.
qm::SyncPassPtr newPass();
UploadResult upload(qm::CloudController& controller, const qm::SyncPassPtr& pass);
std::optional<platform::ck::Error> syncChanges(qm::CloudController& controller,
                                               const qm::SyncPassPtr& pass);
// Upload, then a conflict pass after a partial failure that has something
// to resolve, else an ordinary fetch when something was sent: as a pass
// runs them. The upload's result.
UploadResult runPass(qm::CloudController& controller);

// Moves the clock through each pass's delay, and waits for its work to
// begin, until no pass is admitted; false when the queue neither moved on
// nor went idle within a minute.
bool drainPasses(qm::CloudController& controller, platform::ManualDispatchClock& clock);

qm::BlockerProfilePtr makeProfile(const std::string& blockerProfileID);
qm::CustomRulePtr makeRule(const std::string& ruleID, const std::string& blockerProfileID);

// The posts of one sender, by name, in order.
std::vector<std::string> namesFrom(const qmtest::NotificationRecorder& recorder,
                                   platform::NotificationSender sender);

} // namespace synctest
