// The changes the toolbar extension leaves in the shared store: its status
// record and its pending custom rules.

#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/core/NotificationRecords.h"
#include "app/core/SharedRuleTakeover.h"
#include "app/state/AppState.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSharedDatabase.h"

namespace qm {
namespace {

// The rule notifications follow the save after this many seconds.
constexpr double kRulesNotificationDelay = 0.4;

} // namespace

void AppController::processExtensionUpdate(std::optional<std::string> command, bool select,
                                           std::function<void(bool)> completionHandler)
{
    dispatch(platform::globalQueue(platform::QualityOfService::userInitiated),
             [command = std::move(command), select,
              completionHandler = std::move(completionHandler)](AppController& hub) {
                 hub.runExtensionUpdate(command, select, completionHandler);
             });
}

void AppController::runExtensionUpdate(const std::optional<std::string>& command, bool select,
                                       const std::function<void(bool)>& completionHandler)
{
    bool changed = false;
    bool rowsFound = false;
    bool rulesSaved = false;
    std::optional<SWSharedData> current;
    {
        std::lock_guard takeover(m_takeoverMutex);
        const auto previous = sharedData();
        current = m_sharedStatus->readStored();
        // A store that cannot be read (logged) says nothing about the profile.
        if (const auto stored = m_database->getBlockerProfile(current->activeProfileID());
            stored && !*stored) {
            // The record names a profile that is gone: the default profile
            // becomes active, and the record that says so is the one adopted.
            changeActiveProfile(true);
            current = m_sharedStatus->readStored();
        }
        changed = !previous.isEqual(*current);
        if (changed) {
            m_sharedStatus->setSharedData(*current);
            // Unread (logged), the hub keeps the active profile it has.
            if (auto active = m_database->getBlockerProfile(current->activeProfileID())) {
                if (*active) {
                    m_appState->update([&](AppStateData& data) {
                        data.activeProfileID = (*active)->blockerProfileID().value_or("");
                    });
                }
                setActiveProfile(std::move(*active));
            }
            postSharedDataUpdate(*current, 0);
        }

        // The pending rows leave the shared store only once their rules are saved.
        SharedRuleTakeover taken;
        const auto takenOver = m_sharedDatabase->takeOverSharedCustomRules([&](std::vector<
                                                                               SWSharedCustomRule>
                                                                                   rows) {
            rowsFound = true;
            auto decided = takeOverSharedRules(rows, *m_database);
            if (!decided) {
                return StoreResult::readFailed();
            }
            taken = std::move(*decided);
            if (taken.empty()) {
                return StoreResult();
            }
            const auto stored = m_dataWrapper->changeCustomRulesDetails([&] {
                return std::optional(SWDataWrapper::CustomRuleChanges{taken.added, taken.updated});
            });
            // Rules stored but not journalled are taken over all the same;
            // the next start journals them.
            return stored.stored() ? StoreResult() : stored;
        });
        if (!takenOver) {
            platform::generalLog().error(
                "The toolbar's custom rules could not be taken over; they stay pending: " +
                takenOver.message());
        }
        rulesSaved = takenOver.ok() && !taken.empty();
    }
    if (completionHandler) {
        completionHandler(changed || rowsFound);
    }
    if (!rulesSaved) {
        return;
    }
    postSharedDataUpdate(*current, kRulesNotificationDelay);
    platform::PlistDictionary extensionInfo;
    if (command) {
        extensionInfo.set("command", *command);
    } else {
        extensionInfo.set("select", select);
    }
    platform::after(kRulesNotificationDelay, platform::mainQueue(),
                    [self = shared_from_this(), extensionInfo = std::move(extensionInfo)] {
                        self->post(notifications::kExtensionUpdate, extensionInfo);
                    });
}

void AppController::postSharedDataUpdate(const SWSharedData& current, double delay)
{
    platform::after(delay, platform::mainQueue(),
                    [self = shared_from_this(), currentValue = sharedDataValue(current)] {
                        self->post(notifications::kSharedDataUpdate,
                                   {{"currentSharedData", currentValue},
                                    {"sharedData", sharedDataValue(self->sharedData().copy())}});
                    });
}

} // namespace qm
