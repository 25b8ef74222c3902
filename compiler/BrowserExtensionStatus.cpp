/*
 * Asks the browser for the states of the content blocker and the toolbar extension, and keeps the
 * answers in flags shared with the asynchronous callbacks, so answers that arrive after the status
 * object is gone still have somewhere to go. Each answer passes through storeAnswer, which posts a
 * change notification only when a flag flips.
 */
#include "compiler/BrowserExtensionStatus.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/System.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "platform/safari/SFSafariExtensionManager.h"

#include <cstdint>
#include <string>

namespace qm {
namespace {

using platform::Bundle;

// The lowest Safari services level whose platform has the content-blocker manager.
constexpr std::int64_t kContentBlockerManagerLevel = 3;

// Stores the answer; when it changed the flag, tells on the main queue.
void storeAnswer(std::atomic<bool>& flag, bool enabled, const void* sender)
{
    // exchange returns the old value: true followed by false posts once, and a second false posts
    // nothing.
    if (flag.exchange(enabled) != enabled) {
        platform::mainQueue().async([sender] {
            platform::defaultCenter().post(
                std::string(BrowserExtensionStatus::kStatusUpdateNotification), sender);
        });
    }
}

} // namespace

BrowserExtensionStatus::BrowserExtensionStatus(const void* sender)
    : m_sender(sender)
{
}

void BrowserExtensionStatus::update()
{
    const void* sender = m_sender;
    // Below level 3 the blocker flag keeps its last value, which is true at first.
    if (platform::safariServicesLevel() >= kContentBlockerManagerLevel) {
        platform::SFContentBlockerManager::getStateOfContentBlockerWithIdentifier(
            std::string(Bundle::kContentBlockerIdentifier),
            [answers = m_answers, sender](std::optional<platform::SFContentBlockerState> state,
                                          std::optional<platform::Error>) {
                // A missing state or an error counts as disabled; the blocker notification follows
                // every answer, whether it changed the flag or not.
                storeAnswer(answers->blockerEnabled, state && state->isEnabled, sender);
                platform::defaultCenter().post(std::string(kBlockerStatusNotification), sender);
            });
    }
    platform::SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifier(
        std::string(Bundle::kToolbarIdentifier),
        [answers = m_answers, sender](std::optional<platform::SFSafariExtensionState> state,
                                      std::optional<platform::Error>) {
            storeAnswer(answers->extensionEnabled, state && state->isEnabled, sender);
        });
}

} // namespace qm
