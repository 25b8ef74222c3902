#include "app/rules-editor/StoreEditorHub.h"

namespace qm {

StoreEditorHub::StoreEditorHub(Stores stores, BlockerProfilePtr selectedProfile)
    : m_stores(stores)
    , m_profile(std::move(selectedProfile))
{
}

void StoreEditorHub::showOkayAlert(const std::string&, const std::optional<std::string>&,
                                   const std::function<void(ModalResponse)>& completionHandler)
{
    if (completionHandler) {
        completionHandler(kAlertFirstButtonReturn);
    }
}

void StoreEditorHub::showDeleteAlert(const std::string&, const std::string&,
                                     const std::function<void(ModalResponse)>& completionHandler)
{
    completionHandler(kAlertSecondButtonReturn);
}

} // namespace qm
