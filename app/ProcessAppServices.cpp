/*
 * Implements the AppServices interface for the running process by forwarding each accessor to the
 * matching process-wide singleton. processAppServices() hands out one instance of that
 * implementation, built on its first call and kept in NoDestructor like the rule controller's
 * settings.
 */
#include "app/ProcessAppServices.h"

#include "app/core/AppStateProvider.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "compiler/RuleController.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NoDestructor.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"

namespace qm {
namespace {

class ProcessAppServices final : public AppServices {
public:
    AppState& appState() override { return AppState::sharedInstance(); }
    SWDataDatabase& dataDatabase() override { return SWDataDatabase::sharedInstance(); }
    SWSearchDatabase& searchDatabase() override { return SWSearchDatabase::sharedInstance(); }
    SWCloudDatabase& cloudDatabase() override { return SWCloudDatabase::sharedInstance(); }
    SWSharedDatabase& sharedDatabase() override { return SWSharedDatabase::sharedInstance(); }
    RuleController& ruleController() override
    {
        // Never destroyed: the rule controller keeps them to the end.
        static platform::NoDestructor<AppStateProvider> settings(AppState::sharedInstance());
        // Each call passes the same provider object, built on the first call from the shared
        // AppState.
        return RuleController::sharedInstance(settings.get());
    }
    // The sync service handed out is the concrete CloudController singleton.
    SyncService& cloudController() override { return CloudController::sharedInstance(); }
    platform::DistributedNotificationCenter& distributedCenter() override
    {
        return platform::DistributedNotificationCenter::defaultCenter();
    }
};

} // namespace

AppServices& processAppServices()
{
    // A function-local static, built once on the first call, so every caller gets the same object.
    static platform::NoDestructor<ProcessAppServices> services;
    return services.get();
}

} // namespace qm
