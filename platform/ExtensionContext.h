#pragma once

#include "platform/ExtensionItem.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// The context of one request the browser makes of an extension. The
// extension completes it once, from any thread; later completions are ignored.
class ExtensionContext {
public:
    void completeRequestReturningItems(std::vector<ExtensionItem> items);

    // The items of the completed request; none while it is open.
    std::optional<std::vector<ExtensionItem>> returnedItems() const;
    // Blocks until the request is completed and returns its items.
    std::vector<ExtensionItem> waitForCompletion() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_completed;
    std::optional<std::vector<ExtensionItem>> m_items;
};

// What an extension's principal class implements: one call per request.
class ExtensionRequestHandling {
public:
    virtual ~ExtensionRequestHandling() = default;
    virtual void beginRequestWithExtensionContext(std::shared_ptr<ExtensionContext> context) = 0;
};

} // namespace platform
