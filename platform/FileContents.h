#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The bytes of a regular file; nothing when it is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> readFileContents(const std::filesystem::path& file);
// The same, as text.
std::optional<std::string> readFileText(const std::filesystem::path& file);

// A new file beside `target` (named after it) holding the bytes, flushed to
// the device; nothing, and no file left behind, on any failure.
std::optional<std::filesystem::path> writeTemporaryFileBeside(const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes);

// Replaces the file with bytes through a temporary file beside it, flushed to
// disk and renamed over it, so readers see the old or the new content, never a
// part. False on any failure; the temporary file is then removed.
bool replaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

} // namespace platform
