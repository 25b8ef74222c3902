#pragma once

#include "platform/ItemProvider.h"

#include <vector>

namespace platform {

// One item an extension returns when it completes a request.
struct ExtensionItem {
    std::vector<ItemProvider> attachments;

    bool operator==(const ExtensionItem&) const = default;
};

} // namespace platform
