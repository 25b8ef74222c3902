// The hub's alerts and URL opening.

#include "app/core/AppController.h"
#include "model/Localization.h"
#include "platform/MainQueue.h"
#include "platform/System.h"

namespace qm {
namespace {

// The application's identifier in the store.
constexpr std::string_view kAppStoreIdentifier = "1590324768";

// The localized text with its "%@" replaced by the value.
std::string alertTextWith(const char* format, std::string_view value)
{
    std::string text = localizedString(format);
    // Only the first "%@" is replaced; a translation without one comes back unchanged and the
    // value is dropped.
    if (const auto place = text.find("%@"); place != std::string::npos) {
        // Two characters, the length of "%@": with the value "x", "%@ could not be opened."
        // becomes "x could not be opened.".
        text.replace(place, 2, value);
    }
    return text;
}

} // namespace

// Runs the alert modally with a single OK button; the completion handler may be null, in which
// case the response is dropped.
void AppController::showOkayAlert(const std::string& message,
                                  const std::optional<std::string>& information,
                                  const std::function<void(ModalResponse)>& completionHandler)
{
    const auto response = m_interfaces.alerts->runModal(
        Alert{AlertStyle::informational, message, information, {localizedString("OK")}});
    if (completionHandler) {
        completionHandler(response);
    }
}

void AppController::showSearchUpdateFailed()
{
    showOkayAlert(localizedString("The search could not be updated."),
                  localizedString("Your rules are saved, but the search may not find them. "
                                  "It is filled again the next time Quillmere starts."),
                  nullptr);
}

void AppController::showDeleteAlert(const std::string& message, const std::string& information,
                                    const std::function<void(ModalResponse)>& completionHandler)
{
    // Unlike showOkayAlert, no null check: callers must pass a handler. Delete is the first,
    // default button and Cancel the second, and the modal response tells which was pressed.
    completionHandler(m_interfaces.alerts->runModal(
        Alert{AlertStyle::warning,
              message,
              information,
              {localizedString("Delete"), localizedString("Cancel")}}));
}

void AppController::showConfirmAlert(AlertStyle style, const std::string& message,
                                     const std::string& information,
                                     const std::string& defaultButton,
                                     const std::string& cancelButton,
                                     const std::function<void(ModalResponse)>& completionHandler)
{
    // The caller's two labels become the default and cancel buttons in that order, with the
    // caller's chosen style.
    completionHandler(m_interfaces.alerts->runModal(
        Alert{style, message, information, {defaultButton, cancelButton}}));
}

void AppController::showExtensionAlert(const std::function<void(ModalResponse)>& completionHandler)
{
    // The title's wording depends on the system: from macOS 11 on, the shorter title is used.
    const bool bigSur = platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_0);
    completionHandler(m_interfaces.alerts->runModal(
        Alert{AlertStyle::warning,
              localizedString(bigSur ? "Blocker extension not enabled."
                                     : "The blocker extension is not enabled."),
              localizedString("Quillmere's blocker extension must be enabled. Please enable the "
                              "extension from Safari's preferences."),
              {localizedString("Open Safari's Preferences"), localizedString("Not Now")}}));
}

void AppController::showDamagedProfileStore(const std::filesystem::path& kept)
{
    // An empty path means the damaged file could not be kept, so the text says so instead of
    // naming where it lies.
    const std::string information =
        kept.empty() ? localizedString("Quillmere replaced it with a new one. The damaged file "
                                       "could not be kept.")
                     : alertTextWith("Quillmere replaced it with a new one. The damaged file is "
                                     "kept at %@.",
                                     kept.string());
    showOkayAlert(localizedString("The store of profiles and custom rules was damaged."),
                  information, nullptr);
}

void AppController::openURL(const std::string& url)
{
    // The completion holds a shared pointer to the hub, so the hub stays alive until the opener
    // answers, however late that is.
    m_interfaces.urlOpener->openURL(url, [self = shared_from_this(), url](bool opened) {
        if (!opened) {
            // The failure alert goes through the main queue because alerts are main-thread only,
            // whatever thread the opener answers on.
            self->dispatch(platform::mainQueue(),
                           [url](AppController& hub) { hub.showOpenFailure(url); });
        }
    });
}

void AppController::showOpenFailure(const std::string& url)
{
    showOkayAlert(localizedString("The link could not be opened."),
                  alertTextWith("%@ could not be opened.", url), nullptr);
}

void AppController::rateApp()
{
    openURL(writeReviewURL("https"));
}

std::string AppController::writeReviewURL(std::string_view scheme)
{
    return std::string(scheme) + "://apps.apple.com/app/id" + std::string(kAppStoreIdentifier) +
           "?action=write-review";
}

} // namespace qm
