/*
 * Wraps the shared application hub and the interface state in an AppControllerEditorHub and builds
 * the page on it; shared_from_this requires the hub to be owned by a shared_ptr.
 */
#include "app/rules-editor/CustomRulesPage.h"

#include "app/core/AppController.h"
#include "app/rules-editor/AppControllerEditorHub.h"
#include "app/rules-editor/CRViewController.h"

namespace qm {

MainViewController* makeCustomRulesPage(AppController& hub,
                                        std::shared_ptr<InterfaceState> interfaceState)
{
    return new CRViewController(std::make_shared<AppControllerEditorHub>(
        hub.shared_from_this(), std::move(interfaceState)));
}

} // namespace qm
