#pragma once

#include "app/core/AlertPresenter.h"
#include "app/core/StoreCommands.h"
#include "platform/URLOpener.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The hub's modal alerts and the URLs it opens outside the application. The
// alerts run on the main thread; the tellers (tellStoreFailure, openURL's
// failure) take theirs there from any thread, keeping the owner (the hub,
// which owns the alerts) alive until the alert has run.
class AppAlerts final : public StoreFailureTeller {
public:
    AppAlerts(std::weak_ptr<const void> owner, std::shared_ptr<AlertPresenter> presenter,
              std::shared_ptr<platform::URLOpener> urlOpener);

    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(ModalResponse)>& completionHandler);
    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(ModalResponse)>& completionHandler);
    void showConfirmAlert(AlertStyle style, const std::string& message,
                          const std::string& information, const std::string& defaultButton,
                          const std::string& cancelButton,
                          const std::function<void(ModalResponse)>& completionHandler);
    void showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler);
    // "Reloading Failed.", for a recompilation whose content-blocker reload failed.
    void showReloadingFailed();
    // The alert of a failed store command (StoreFailureAlert).
    void showStoreFailure(StoreFailure failure);
    // "The link could not be opened.", naming the URL.
    void showOpenFailure(const std::string& url);
    // For search rows written behind that failed: the rules are stored, and
    // the next start fills the search again.
    void showSearchUpdateFailed();
    // Sync could not store what a pass needed on this computer; the next
    // passes and the next start finish it.
    void showSyncStoreFailed();
    // Sync could not prepare this computer's changes for iCloud; the next
    // passes of the same run send them.
    void showSyncUploadFailed();
    // The cloud refused the named profiles and rules for good: they stay on
    // this computer, not synced.
    void showSyncRefused(const std::vector<std::string>& names);
    // The whole store could not be journalled again after a damaged journal;
    // the next start journals it.
    void showStoreNotJournalled();
    // The profile store failed its checks at the start and was replaced by
    // its template; `kept` is where the damaged file is, empty when it could
    // not be kept.
    void showDamagedProfileStore(const std::filesystem::path& kept);
    // The same for the store of the changes waiting for iCloud sync, and for
    // the file of the settings.
    void showDamagedJournal(const std::filesystem::path& kept);
    void showDamagedSettings(const std::filesystem::path& kept);

    // StoreFailureTeller: the failure's alert on the main queue.
    void tellStoreFailure(StoreFailure failure) override;
    // "Reloading Failed." on the main queue.
    void tellReloadingFailed();
    // The alert on the main queue; any thread.
    void showOnMainQueue(std::function<void(AppAlerts&)> alert);

    // Opens the URL outside the application; one that fails to open is told
    // in an alert on the main thread.
    void openURL(const std::string& url);
    // Opens the store's page for writing a review of the application.
    void rateApp();
    // That page's address with the scheme ("https", or the store
    // application's own "macappstore").
    static std::string writeReviewURL(std::string_view scheme);

private:
    // A store replaced by its template: `message`, and where the damaged
    // file is kept.
    void showDamagedStore(const std::string& message, const std::filesystem::path& kept);

    const std::weak_ptr<const void> m_owner;
    const std::shared_ptr<AlertPresenter> m_presenter;
    const std::shared_ptr<platform::URLOpener> m_urlOpener;
};

} // namespace qm
