#pragma once

#include "platform/FileDescriptor.h"

#include <cstddef>
#include <filesystem>

namespace qm {

// WebKit writes a compiled list to GLib's temporary folder before moving it
// into its store, and leaves the file there when it rejects the list. This
// points GLib's temporary folder at a fresh folder "host-XXXXXX" in
// R/browser/tmp (the environment of child processes stays as it was), holds
// an flock on that folder while the host runs, and removes it with the
// object. Make it before anything asks GLib for its temporary folder.
class GLibTemporaryDirectory {
public:
    GLibTemporaryDirectory();
    ~GLibTemporaryDirectory();
    GLibTemporaryDirectory(const GLibTemporaryDirectory&) = delete;
    GLibTemporaryDirectory& operator=(const GLibTemporaryDirectory&) = delete;

    // Removes the folders that killed hosts left: this user's "host-*"
    // folders in R/browser/tmp that no running host holds and that have not
    // changed for platform::kStaleTemporaryAge (so a folder just made, not
    // yet locked, stays). How many were removed.
    static std::size_t removeStale();

private:
    std::filesystem::path m_path;
    platform::FileDescriptor m_hold;
};

} // namespace qm
