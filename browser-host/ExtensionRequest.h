#pragma once

#include "browser-host/KnownExtension.h"

#include <chrono>
#include <optional>
#include <string>

namespace qm {

// What an extension handed back for one request: the data of the first
// attachment of its first item, or why there is none.
struct ExtensionResponse {
    std::optional<std::string> data;
    std::string failure;
};

// How long an extension may take to complete a request:
// $QUILLMERE_EXTENSION_TIMEOUT seconds (at most an hour) when set, else 30 seconds.
std::chrono::milliseconds extensionTimeout();

// Starts the extension's executable from the helper folder with one request
// and waits for its reply, at most the time-out.
ExtensionResponse requestExtension(const KnownExtension& extension,
                                   std::chrono::milliseconds timeout);

} // namespace qm
