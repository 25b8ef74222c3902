#pragma once

#include <filesystem>

namespace qm {

// Whether an item is at the path, a link standing for what it points to;
// false when that cannot be told.
bool itemExists(const std::filesystem::path& path);

} // namespace qm
