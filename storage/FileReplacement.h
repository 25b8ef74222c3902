#pragma once

#include "platform/FileContents.h"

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

// New content for a target written piece by piece into a temporary file
// beside it, made with the first piece, and moved over the target by
// `replace`. Dropped before that, or once a piece could not be written, the
// temporary file is removed and the target is unchanged.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);

    // Whether every piece so far was written; after a failure the later
    // pieces are not.
    bool append(std::span<const std::uint8_t> bytes);
    // The content written (nothing: an empty file) put at the target.
    Replacement replace();

private:
    std::filesystem::path m_target;
    std::optional<platform::TemporaryFileBeside> m_file;
    bool m_failed = false;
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
