/*
 * Forwards every toolbar hub call unchanged to the shared AppController, which does the work and
 * holds the state. The adapter adds no logic of its own and only keeps that controller alive for
 * as long as the adapter lives.
 */
#include "app/core/AppControllerToolbarChanges.h"

#include "app/core/AppController.h"

namespace qm {

// The pointer is moved in and never reset or checked, so every forwarding call relies on it being
// non-null at construction.
AppControllerToolbarChanges::AppControllerToolbarChanges(std::shared_ptr<AppController> hub)
    : m_hub(std::move(hub))
{
}

void AppControllerToolbarChanges::processExtensionUpdate(
    std::optional<std::string> command, bool select, std::function<void(bool)> completionHandler)
{
    // The command and completion handler are moved through, so the controller decides when the
    // handler runs with its bool result.
    m_hub->processExtensionUpdate(std::move(command), select, std::move(completionHandler));
}

SWDataDatabase& AppControllerToolbarChanges::database() const
{
    // The store is returned by reference and lives with the controller, which this adapter keeps
    // alive.
    return m_hub->database();
}

SWSharedData AppControllerToolbarChanges::sharedData() const
{
    return m_hub->sharedData();
}

void AppControllerToolbarChanges::setActiveProfile(BlockerProfilePtr profile)
{
    m_hub->setActiveProfile(std::move(profile));
}

void AppControllerToolbarChanges::setSelectedProfile(BlockerProfilePtr profile)
{
    m_hub->setSelectedProfile(std::move(profile));
}

void AppControllerToolbarChanges::reloadProfileRules(const BlockerProfilePtr& profile,
                                                     ReloadType reloadType,
                                                     ReloadOperation reloadOperation, bool notify,
                                                     const std::vector<CustomRulePtr>& customRules)
{
    m_hub->reloadProfileRules(profile, reloadType, reloadOperation, notify, customRules);
}

} // namespace qm
