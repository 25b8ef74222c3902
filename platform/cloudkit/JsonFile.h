#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace platform::ck {

// The small JSON files of an installation's home (account, device, network).
struct JsonFileContents {
    bool exists = false;
    // The file's object; nothing when it is missing, unreadable or not one
    // JSON object.
    std::optional<nlohmann::json> object;
};

JsonFileContents readJsonObject(const std::filesystem::path& file);

// Writes the object through a temporary file (mode 0600) and rename; false
// when it could not be written.
[[nodiscard]] bool writeJsonObject(const std::filesystem::path& file, const nlohmann::json& object);

// Whether the object has no keys but these.
bool hasOnlyKeys(const nlohmann::json& object, std::initializer_list<const char*> keys);

} // namespace platform::ck
