/*
 * Builds each of the hub's alerts as an Alert value with localised texts and hands it to the
 * presenter, which runs it modally and returns the pressed button. Most failure alerts go through
 * showOkayAlert, with a single OK button and no completion handler. The store-damage alerts share
 * one builder that names the kept file. Calls from other threads are posted to the main queue with
 * the owner locked into the task, which keeps it alive until the alert runs. Links open through
 * the URL opener, and a failure to open comes back as an alert.
 */
#include "app/core/AppAlerts.h"

#include "model/FormatSpecifiers.h"
#include "model/Localization.h"
#include "platform/MainQueue.h"
#include "platform/System.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace qm {
namespace {

// The application's identifier in the store.
constexpr std::string_view kAppStoreIdentifier = "1590324768";

// The localized text with its "%@" replaced by the value.
std::string alertTextWith(const char* format, std::string_view value)
{
    // The format is localised first, then only its first "%@" is replaced. E.g. "%@ could not be
    // opened." with "x" gives the localised text with x in place.
    std::string text = localizedString(format);
    replaceFirst(text, "%@", value);
    return text;
}

} // namespace

AppAlerts::AppAlerts(std::weak_ptr<const void> owner, std::shared_ptr<AlertPresenter> presenter,
                     std::shared_ptr<platform::URLOpener> urlOpener)
    : m_owner(std::move(owner))
    , m_presenter(std::move(presenter))
    , m_urlOpener(std::move(urlOpener))
{
}

void AppAlerts::showOkayAlert(const std::string& message,
                              const std::optional<std::string>& information,
                              const std::function<void(ModalResponse)>& completionHandler)
{
    // The response reaches the handler only when one is given; every caller in this file passes
    // none.
    const auto response = m_presenter->runModal(
        Alert{AlertStyle::informational, message, information, {localizedString("OK")}});
    if (completionHandler) {
        completionHandler(response);
    }
}

void AppAlerts::showSearchUpdateFailed()
{
    showOkayAlert(localizedString("The search could not be updated."),
                  localizedString("Your rules are saved, but the search may not find them. "
                                  "It is filled again the next time Quillmere starts."),
                  nullptr);
}

void AppAlerts::showSyncStoreFailed()
{
    showOkayAlert(localizedString("The changes from iCloud could not all be saved."),
                  localizedString("Your rules are kept. Quillmere tries again shortly, and keeps "
                                  "trying until the rest is saved."),
                  nullptr);
}

void AppAlerts::showSyncUploadFailed()
{
    showOkayAlert(localizedString("Your changes could not all be sent to iCloud."),
                  localizedString("They are kept on this computer. Quillmere tries again in a "
                                  "moment, without a restart."),
                  nullptr);
}

void AppAlerts::showSyncRefused(const std::vector<std::string>& names)
{
    std::vector<std::string> quoted;
    // Each name is wrapped in curly quotes before namesList joins them into one text.
    std::ranges::transform(names, std::back_inserter(quoted),
                           [](const std::string& name) { return "\u201c" + name + "\u201d"; });
    showOkayAlert(localizedString("Some changes could not be synced with iCloud."),
                  alertTextWith("iCloud refused %@. What it refused is kept on this computer but "
                                "is not synced.",
                                namesList(quoted)),
                  nullptr);
}

void AppAlerts::showStoreNotJournalled()
{
    showOkayAlert(
        localizedString("Your profiles and custom rules could not be prepared for iCloud sync."),
        localizedString(
            "They are saved on this computer. They are sent to iCloud the next time Quillmere "
            "starts."),
        nullptr);
}

void AppAlerts::showDeleteAlert(const std::string& message, const std::string& information,
                                const std::function<void(ModalResponse)>& completionHandler)
{
    // The buttons are Delete then Cancel. The handler is called without a check, so callers must
    // supply one.
    completionHandler(
        m_presenter->runModal(Alert{AlertStyle::warning,
                                    message,
                                    information,
                                    {localizedString("Delete"), localizedString("Cancel")}}));
}

void AppAlerts::showConfirmAlert(AlertStyle style, const std::string& message,
                                 const std::string& information, const std::string& defaultButton,
                                 const std::string& cancelButton,
                                 const std::function<void(ModalResponse)>& completionHandler)
{
    // The default button is placed first and the cancel button second.
    completionHandler(
        m_presenter->runModal(Alert{style, message, information, {defaultButton, cancelButton}}));
}

void AppAlerts::showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler)
{
    // The shorter title is used on macOS 11 or later, the longer one before it.
    const bool bigSur = platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_0);
    completionHandler(m_presenter->runModal(
        Alert{AlertStyle::warning,
              localizedString(bigSur ? "Blocker extension not enabled."
                                     : "The blocker extension is not enabled."),
              localizedString("Quillmere's blocker extension must be enabled. Please enable the "
                              "extension from Safari's preferences."),
              {localizedString("Open Safari's Preferences"), localizedString("Not Now")}}));
}

void AppAlerts::showDamagedProfileStore(const std::filesystem::path& kept)
{
    // The three damaged-store alerts differ only in their message.
    showDamagedStore(localizedString("The store of profiles and custom rules was damaged."), kept);
}

void AppAlerts::showDamagedJournal(const std::filesystem::path& kept)
{
    showDamagedStore(localizedString("The store of changes waiting for iCloud sync was damaged."),
                     kept);
}

void AppAlerts::showDamagedSettings(const std::filesystem::path& kept)
{
    showDamagedStore(localizedString("The settings of Quillmere were damaged."), kept);
}

void AppAlerts::showDamagedStore(const std::string& message, const std::filesystem::path& kept)
{
    // An empty path means the damaged file was not kept, and the text says so instead of naming a
    // location.
    const std::string information =
        kept.empty() ? localizedString("Quillmere replaced it with a new one. The damaged file "
                                       "could not be kept.")
                     : alertTextWith("Quillmere replaced it with a new one. The damaged file is "
                                     "kept at %@.",
                                     kept.string());
    showOkayAlert(message, information, nullptr);
}

void AppAlerts::showReloadingFailed()
{
    // Reuses the store alert for a write failure.
    showStoreFailure(StoreFailure::write);
}

void AppAlerts::showStoreFailure(StoreFailure failure)
{
    const auto alert = storeFailureAlert(failure);
    // The failure's texts are keys that are localised here; the information is absent when the
    // failure defines none.
    showOkayAlert(localizedString(alert.message),
                  alert.information ? std::optional(localizedString(*alert.information))
                                    : std::nullopt,
                  nullptr);
}

void AppAlerts::tellStoreFailure(StoreFailure failure)
{
    showOnMainQueue([failure](AppAlerts& alerts) { alerts.showStoreFailure(failure); });
}

void AppAlerts::tellReloadingFailed()
{
    showOnMainQueue([](AppAlerts& alerts) { alerts.showReloadingFailed(); });
}

void AppAlerts::showOnMainQueue(std::function<void(AppAlerts&)> alert)
{
    // The locked owner travels in the capture, so the hub, and with it this object, lives until
    // the alert has run.
    platform::mainQueue().async(
        [owner = m_owner.lock(), this, alert = std::move(alert)] { alert(*this); });
}

void AppAlerts::openURL(const std::string& url)
{
    // The opener may answer on any thread; the owner is kept for the alert.
    m_urlOpener->openURL(url, [owner = m_owner.lock(), this, url](bool opened) {
        // A successful open needs nothing more; a failure posts an alert naming the URL.
        if (!opened) {
            showOnMainQueue([url](AppAlerts& alerts) { alerts.showOpenFailure(url); });
        }
    });
}

void AppAlerts::showOpenFailure(const std::string& url)
{
    showOkayAlert(localizedString("The link could not be opened."),
                  alertTextWith("%@ could not be opened.", url), nullptr);
}

void AppAlerts::rateApp()
{
    // Opens the review page over https rather than through the store application's own scheme.
    openURL(writeReviewURL("https"));
}

std::string AppAlerts::writeReviewURL(std::string_view scheme)
{
    // Joins the scheme, the store's fixed path, the identifier and the write-review query; only
    // the scheme varies.
    return std::string(scheme) + "://apps.apple.com/app/id" + std::string(kAppStoreIdentifier) +
           "?action=write-review";
}

} // namespace qm
