/*
 * Names the browser's files and folders inside the browser directory and writes files there whole,
 * so that readers see either the old contents or the complete new ones.
 */
#include "browser-host/BrowserFiles.h"

#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qm::browser_files {

std::filesystem::path lockFile()
{
    return platform::browserDirectory() / "browser.lock";
}

std::filesystem::path extensionStatesFile()
{
    return platform::browserDirectory() / "extension-states.json";
}

std::filesystem::path compiledStoreDirectory()
{
    return platform::browserDirectory() / "ContentRuleLists";
}

std::filesystem::path appliedListDirectory()
{
    return platform::browserDirectory() / "AppliedRuleLists";
}

std::filesystem::path appliedListFile(std::string_view extensionIdentifier)
{
    return appliedListDirectory() / (std::string(extensionIdentifier) + ".json");
}

std::size_t removeStaleTemporaries()
{
    // Temporaries lie beside their targets in these two folders, so both folders are swept and the
    // two counts are added.
    return platform::removeStaleTemporaries(platform::browserDirectory()) +
           platform::removeStaleTemporaries(appliedListDirectory());
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file,
                                               std::string_view contents)
{
    if (!platform::createPrivateFolders(file.parent_path())) {
        return "cannot make the folder " + file.parent_path().string();
    }
    auto temporary = file;
    temporary += ".XXXXXX";
    std::string pattern = temporary.string();
    // mkstemp creates the file with a unique suffix in place of XXXXXX. The temporary therefore
    // lies in the target's folder, and the rename stays on one filesystem.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::optional<std::string> failure;
    // write may take only part of the buffer, so the loop moves past what was written. EINTR
    // retries, and a zero return counts as EIO so the loop cannot spin forever.
    for (std::string_view left = contents; !left.empty() && !failure;) {
        const ssize_t written = write(fd, left.data(), left.size());
        if (written > 0) {
            left.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            failure = std::strerror(written == 0 ? EIO : errno);
        }
    }
    // fsync comes before the rename, so the target's name never points at contents not yet on
    // disk. A failing close also fails the write.
    if (!failure && fsync(fd) != 0) {
        failure = std::strerror(errno);
    }
    if (close(fd) != 0 && !failure) {
        failure = std::strerror(errno);
    }
    if (!failure && std::rename(pattern.c_str(), file.c_str()) != 0) {
        failure = std::strerror(errno);
    }
    if (failure) {
        // On any failure the temporary is unlinked and the target keeps its old contents.
        unlink(pattern.c_str());
    }
    return failure;
}

} // namespace qm::browser_files
