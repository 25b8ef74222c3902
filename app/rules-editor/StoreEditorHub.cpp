/*
 * Reports store failures and answers the hub's alerts without showing them. A failure is turned
 * into localized alert text on the main queue and passed to showOkayAlert. showOkayAlert answers
 * with the first button at once, and showDeleteAlert answers with the second.
 */
#include "app/rules-editor/StoreEditorHub.h"

#include "model/Localization.h"
#include "platform/MainQueue.h"

namespace qm {

StoreEditorHub::StoreEditorHub(Stores stores, BlockerProfilePtr selectedProfile)
    : m_stores(stores)
    , m_commands(stores.database, stores.dataWrapper, stores.searchDatabase, *this)
    , m_profile(std::move(selectedProfile))
{
}

void StoreEditorHub::tellStoreFailure(StoreFailure failure)
{
    // Only a weak copy of m_alive is captured; it expires when the hub is destroyed, so an alert
    // queued for a hub that is gone does nothing.
    platform::mainQueue().async([this, alive = std::weak_ptr<bool>(m_alive), failure] {
        if (!alive.lock()) {
            return;
        }
        const auto alert = storeFailureAlert(failure);
        showOkayAlert(localizedString(alert.message),
                      alert.information ? std::optional(localizedString(*alert.information))
                                        : std::nullopt,
                      nullptr);
    });
}

void StoreEditorHub::showOkayAlert(const std::string&, const std::optional<std::string>&,
                                   const std::function<void(ModalResponse)>& completionHandler)
{
    // A null handler is allowed here, and the failure path passes one.
    if (completionHandler) {
        completionHandler(kAlertFirstButtonReturn);
    }
}

void StoreEditorHub::showDeleteAlert(const std::string&, const std::string&,
                                     const std::function<void(ModalResponse)>& completionHandler)
{
    // Unlike the okay alert, the handler is called without a null check, so callers must pass one.
    completionHandler(kAlertSecondButtonReturn);
}

} // namespace qm
