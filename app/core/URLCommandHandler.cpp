/*
 * Turns a scheme URL from the toolbar extension into a command and has the hub take over the
 * extension's changes on a global queue after a fixed delay. When the hub's completion reports,
 * the handler re-adopts the stored active profile, posts a profile activation and queues a refresh
 * of that profile's rules. Queued work captures copies of the hub pointer and the sender, so it
 * can outlive the handler.
 */
#include "app/core/URLCommandHandler.h"

#include "app/core/AppNotifications.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"
#include "storage/SWDataDatabase.h"

#include <vector>

namespace qm {
namespace {

std::vector<std::string> splitOn(const std::string& text, std::string_view separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto found = text.find(separator); found != std::string::npos;
         found = text.find(separator, start)) {
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

URLCommandHandler::URLCommandHandler(std::shared_ptr<ToolbarChangesHub> hub,
                                     platform::NotificationSender sender)
    : m_hub(std::move(hub))
    , m_sender(sender)
{
}

void URLCommandHandler::handleURLEvent(const std::string& url)
{
    const auto parts = splitOn(url, kSchemeSeparator);
    if (parts.size() != 2 || parts[1] == "open") {
        return;
    }
    platform::after(kProcessingDelay, platform::globalQueue(),
                    [hub = m_hub, sender = m_sender, command = parts[1]] {
                        hub->processExtensionUpdate(
                            command, false, [hub, sender, command](bool changed) {
                                commandProcessed(hub, sender, command, changed);
                            });
                    });
}

void URLCommandHandler::commandProcessed(const std::shared_ptr<ToolbarChangesHub>& hub,
                                         platform::NotificationSender sender,
                                         const std::string& command, bool changed)
{
    // Runs on the thread of the hub's completion; only these two notifications hop to the main
    // queue.
    if (!changed) {
        platform::mainQueue().async([sender, command] {
            platform::defaultCenter().post(std::string(notifications::kSharedDataUpdate), sender);
            platform::defaultCenter().post(std::string(notifications::kExtensionUpdate), sender,
                                           {{"command", command}});
        });
    }
    // Unread (logged), the hub keeps its profiles and nothing is refreshed.
    const auto active = hub->database().getBlockerProfile(hub->sharedData().activeProfileID());
    if (active) {
        hub->setActiveProfile(*active);
        hub->setSelectedProfile(*active);
    }
    platform::defaultCenter().post(std::string(notifications::kProfileActivation), sender,
                                   {{"status", true}});
    // The lookup may find an entry that holds no profile; only a non-null one is recompiled.
    if (active && *active) {
        hub->reloadProfileRules(*active, ReloadType::profile, ReloadOperation::refresh, false, {});
    }
}

} // namespace qm
