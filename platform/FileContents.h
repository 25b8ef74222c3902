#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes of a regular file; none when it is missing or cannot be read.
std::optional<std::string> readFileContents(const std::filesystem::path& file);

} // namespace platform
