// The browser's answers about the content blocker and the toolbar extension,
// asked again at each activation, and the escaping of filter text.

#include "compiler/RuleController.h"
#include "model/TextTransforms.h"
#include "platform/ApplicationNotifications.h"

namespace qm {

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

std::string RuleController::escapeData(std::string_view text)
{
    return *qm::escapeData(std::string(text));
}

std::string RuleController::unescapeData(std::string_view text)
{
    return *qm::unescapeData(std::string(text));
}

} // namespace qm
