#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The browser stand-in's state, all inside platform::browserDirectory().
namespace browser_files {

std::filesystem::path lockFile();
std::filesystem::path extensionStatesFile();
std::filesystem::path compiledStoreDirectory();
std::filesystem::path appliedListDirectory();
std::filesystem::path appliedListFile(std::string_view extensionIdentifier);

// Removes the temporary files that killed writers left beside the browser's
// files (platform::removeStaleTemporaries). How many were removed.
std::size_t removeStaleTemporaries();

// Writes the whole file through a temporary file and rename, creating the
// folder. Returns the reason when it fails; the previous file then stays.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file,
                                               std::string_view contents);

} // namespace browser_files
} // namespace qm
