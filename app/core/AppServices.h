#pragma once

namespace platform {
class DistributedNotificationCenter;
}

namespace qm {

class AppState;
class RuleController;
class SyncService;
class SWCloudDatabase;
class SWDataDatabase;
class SWSearchDatabase;
class SWSharedDatabase;

// Where the application core finds the process's state, stores and
// controllers. Each one is made on its first use, so the order of first uses
// is the order of start-up: the migration moves old files before the state is
// loaded, and the state is loaded before the stores are opened.
class AppServices {
public:
    virtual ~AppServices() = default;

    virtual AppState& appState() = 0;
    virtual SWDataDatabase& dataDatabase() = 0;
    virtual SWSearchDatabase& searchDatabase() = 0;
    virtual SWCloudDatabase& cloudDatabase() = 0;
    virtual SWSharedDatabase& sharedDatabase() = 0;
    virtual RuleController& ruleController() = 0;
    virtual SyncService& cloudController() = 0;
    virtual platform::DistributedNotificationCenter& distributedCenter() = 0;
};

} // namespace qm
