#pragma once

#include "app/core/ToolbarChangesHub.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <string>

namespace qm {

// The application's side of the URL scheme "quillmere": the toolbar
// extension opens "quillmere://<command>" when it cannot finish an action
// itself. Every command but "open" takes over the extension's changes and
// refreshes the active profile.
class URLCommandHandler {
public:
    static constexpr std::string_view kSchemeSeparator = "://";
    // Seconds between the URL and its processing.
    static constexpr double kProcessingDelay = 0.5;

    // Posts its notifications with `sender` as their object (the application
    // delegate).
    URLCommandHandler(std::shared_ptr<ToolbarChangesHub> hub, platform::NotificationSender sender);

    // The get-URL event: the URL as text.
    void handleURLEvent(const std::string& url);

private:
    // Queued work holds the hub and the sender, not the handler.
    static void commandProcessed(const std::shared_ptr<ToolbarChangesHub>& hub,
                                 platform::NotificationSender sender, const std::string& command,
                                 bool changed);

    std::shared_ptr<ToolbarChangesHub> m_hub;
    platform::NotificationSender m_sender;
};

} // namespace qm
