#pragma once

#include <filesystem>

namespace qm {

// WebKit writes a compiled list to GLib's temporary folder before moving it
// into its store, and leaves the file there when it rejects the list. This
// points GLib's temporary folder at a fresh folder in R/browser/tmp (the
// environment of child processes stays as it was) and removes that folder
// with the object. Make it before anything asks GLib for its temporary folder.
class GLibTemporaryDirectory {
public:
    GLibTemporaryDirectory();
    ~GLibTemporaryDirectory();
    GLibTemporaryDirectory(const GLibTemporaryDirectory&) = delete;
    GLibTemporaryDirectory& operator=(const GLibTemporaryDirectory&) = delete;

private:
    std::filesystem::path m_path;
};

} // namespace qm
