#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The whole content of a file; nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readFileContents(const std::filesystem::path& file);

// Replaces the file with bytes through a temporary file beside it, flushed to
// disk and renamed over it, so readers see the old or the new content, never a
// part. False on any failure; the temporary file is then removed.
bool replaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

} // namespace platform
