#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// How putting new content at a name went.
enum class Replacement {
    done,
    // An item that a rename cannot replace (a folder) was in the way and
    // could not be removed; it is still there.
    obstacleKept,
    // The new content could not be made or moved in; the target is unchanged.
    failed,
};

// Writes, copies and moves that replace whatever is at the target. The new
// content is made beside the target and renamed over it, so the target is
// either the old item or the whole new one, never lost to a failed write.
Replacement writeReplacing(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes);
Replacement copyReplacing(const std::filesystem::path& source, const std::filesystem::path& target);
Replacement moveReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies the source file to the target only when nothing is there. An item
// already at the target (another connection may have just placed it and
// opened it) is kept untouched and counts as done, so an open file is never
// swapped out from under its reader.
Replacement copyUnlessPresent(const std::filesystem::path& source,
                              const std::filesystem::path& target);

} // namespace qm
