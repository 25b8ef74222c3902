#pragma once

#include <filesystem>

namespace qm {

// Marks the item as one that backups leave out: the freedesktop.org extended
// attribute "user.xdg.robots.backup" set to "false", which backup tools that
// follow the XDG robots convention honour. Whether the mark is set (a missing
// item, or a file system without user attributes, gives no).
bool excludeFromBackup(const std::filesystem::path& item);

} // namespace qm
