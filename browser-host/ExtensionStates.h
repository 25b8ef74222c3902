#pragma once

#include "browser-host/HostFailure.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Which extensions the user switched off. Every extension is enabled until
// it is disabled. Kept as a JSON object of identifier to enabled flag.
class ExtensionStates {
public:
    explicit ExtensionStates(std::filesystem::path file);

    bool isEnabled(std::string_view identifier) const;

    // Returns the reason when the change cannot be saved.
    std::optional<std::string> setEnabled(std::string_view identifier, bool enabled);

private:
    std::filesystem::path m_file;
};

// Saves whether the extension is enabled, under the browser's lock; the
// failure when the extension is unknown or the state cannot be saved. The
// open windows are not told.
std::optional<HostFailure> storeExtensionEnabled(std::string_view identifier, bool enabled);

} // namespace qm
