#pragma once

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

} // namespace qm
