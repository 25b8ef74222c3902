// The browser's answers about the content blocker and the toolbar extension,
// and the escaping of filter text.

#include "compiler/RuleController.h"
#include "model/TextTransforms.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/System.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "platform/safari/SFSafariExtensionManager.h"

namespace qm {
namespace {

using platform::Bundle;

// The lowest Safari services level whose platform has the content-blocker manager.
constexpr std::int64_t kContentBlockerManagerLevel = 3;

// Stores the answer; when it changed the flag, tells on the main queue.
void storeAnswer(std::atomic<bool>& flag, bool enabled, const void* sender)
{
    if (flag.exchange(enabled) != enabled) {
        platform::mainQueue().async([sender] {
            platform::defaultCenter().post(std::string(RuleController::kStatusUpdateNotification),
                                           sender);
        });
    }
}

} // namespace

void RuleController::addObservers()
{
    m_activeObservation = platform::defaultCenter().addObserver(
        std::string(platform::kApplicationDidBecomeActiveNotification), nullptr,
        [this](const platform::Notification& notification) {
            applicationActiveNotification(notification);
        });
}

void RuleController::removeObservers()
{
    m_activeObservation.reset();
}

void RuleController::applicationActiveNotification(const platform::Notification&)
{
    updateExtensionStatus();
}

void RuleController::updateExtensionStatus()
{
    const void* sender = this;
    if (platform::safariServicesLevel() >= kContentBlockerManagerLevel) {
        platform::SFContentBlockerManager::getStateOfContentBlockerWithIdentifier(
            std::string(Bundle::kContentBlockerIdentifier),
            [status = m_extensionStatus,
             sender](std::optional<platform::SFContentBlockerState> state,
                     std::optional<platform::Error>) {
                storeAnswer(status->blockerEnabled, state && state->isEnabled, sender);
                platform::defaultCenter().post(std::string(kBlockerStatusNotification), sender);
            });
    }
    platform::SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifier(
        std::string(Bundle::kToolbarIdentifier),
        [status = m_extensionStatus, sender](std::optional<platform::SFSafariExtensionState> state,
                                             std::optional<platform::Error>) {
            storeAnswer(status->extensionEnabled, state && state->isEnabled, sender);
        });
}

bool RuleController::blockerEnabled() const
{
    return m_extensionStatus->blockerEnabled;
}

void RuleController::setBlockerEnabled(bool enabled)
{
    m_extensionStatus->blockerEnabled = enabled;
}

bool RuleController::extensionEnabled() const
{
    return m_extensionStatus->extensionEnabled;
}

void RuleController::setExtensionEnabled(bool enabled)
{
    m_extensionStatus->extensionEnabled = enabled;
}

std::string RuleController::escapeData(std::string_view text)
{
    return *qm::escapeData(std::string(text));
}

std::string RuleController::unescapeData(std::string_view text)
{
    return *qm::unescapeData(std::string(text));
}

} // namespace qm
