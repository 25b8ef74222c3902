#pragma once

#include "app/core/AppServices.h"
#include "app/core/AppStateProvider.h"
#include "app/core/SyncService.h"
#include "app/state/AppState.h"
#include "compiler/RuleController.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/UserDefaults.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWRuleDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

// The group's defaults, which the programs share.
platform::UserDefaults groupDefaults();
// The group's folder of the profiles' compiled stores and lists.
std::filesystem::path profilesFolder();

// Sync that is off: no account, no pushes. `turnOnJournalled` plays a
// turn-on that has journalled the store, when the user's edits are journalled.
class SyncOff final : public qm::SyncService {
public:
    void setRemoteNotificationCallbacks(qm::RemoteNotificationCallbacks) override {}
    void changeNotificationRegistration(bool) override {}
    void setSyncNotification(bool) override {}
    qm::SyncStatus status() const override { return qm::SyncStatus::off; }
    std::int64_t accountStatus() const override { return 0; }
    bool journalsLocalChanges() const override { return turnOnJournalled; }
    void stopPasses() override {}
    // Records each call (the stores replaced) and answers `recovery`.
    qm::StoreResult recoverStores(qm::ReplacedStores replaced) override
    {
        const std::lock_guard lock(m_mutex);
        m_recoveries.push_back(replaced);
        return recovery;
    }
    std::vector<qm::ReplacedStores> recoveries() const
    {
        const std::lock_guard lock(m_mutex);
        return m_recoveries;
    }

    std::atomic<bool> turnOnJournalled = false;
    // Set before the hub starts.
    qm::StoreResult recovery;

private:
    mutable std::mutex m_mutex;
    std::vector<qm::ReplacedStores> m_recoveries;
};

// The state, stores and rule controller of the current home, each made on
// first use like the process's own, but new for every object so that tests
// do not share them; a distributed centre of its own; sync off.
class FreshServices final : public qm::AppServices {
public:
    qm::AppState& appState() override { return qm::AppState::sharedInstance(); }
    qm::SWDataDatabase& dataDatabase() override { return made(m_data); }
    qm::SWSearchDatabase& searchDatabase() override { return made(m_search); }
    qm::SWCloudDatabase& cloudDatabase() override { return made(m_cloud); }
    qm::SWSharedDatabase& sharedDatabase() override { return made(m_shared); }
    qm::RuleController& ruleController() override;
    // How the rule controller, once made, reloads and how long it waits for
    // the answer (the companion's reload and 300 s unless set before).
    void useReloader(qm::RuleController::BlockerReloader reloader, double reloadWaitSeconds);
    qm::SyncService& cloudController() override { return m_syncOff; }
    SyncOff& syncOff() { return m_syncOff; }
    platform::DistributedNotificationCenter& distributedCenter() override { return m_center; }

private:
    template <typename Made> static Made& made(std::unique_ptr<Made>& made)
    {
        if (!made) {
            made = std::make_unique<Made>();
        }
        return *made;
    }

    std::unique_ptr<qm::SWDataDatabase> m_data;
    std::unique_ptr<qm::SWSearchDatabase> m_search;
    std::unique_ptr<qm::SWCloudDatabase> m_cloud;
    std::unique_ptr<qm::SWSharedDatabase> m_shared;
    std::unique_ptr<qm::SWRuleDatabase> m_rules;
    std::unique_ptr<qm::AppStateProvider> m_ruleSettings;
    qm::RuleController::BlockerReloader m_reloader = qm::RuleController::companionReloader();
    double m_reloadWaitSeconds = qm::RuleController::kReloadWaitSeconds;
    SyncOff m_syncOff;
    TempDir m_centerFolder;
    platform::DistributedNotificationCenter m_center{m_centerFolder.path()};
    // Last: its queued jobs finish before the stores go.
    std::unique_ptr<qm::RuleController> m_ruleController;
};

// A home of its own and a state that is read afresh from it.
class HomeTest : public testing::Test {
protected:
    HomeTest() { qm::AppState::resetSharedInstance(); }
    ~HomeTest() override { qm::AppState::resetSharedInstance(); }

    // Leaves the state of an earlier run of build `build` on disk, changed by
    // `change`; the next sharedInstance() reads it as an upgraded run.
    static void leaveStateOfBuild(const std::string& build,
                                  const std::function<void(qm::AppStateData&)>& change = {});

private:
    ScopedHome m_home;
};

} // namespace qmtest
