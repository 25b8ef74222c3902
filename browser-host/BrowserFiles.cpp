#include "browser-host/BrowserFiles.h"

#include "platform/Paths.h"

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

std::filesystem::path appliedListFile(std::string_view extensionIdentifier)
{
    return platform::browserDirectory() / "AppliedRuleLists" /
           (std::string(extensionIdentifier) + ".json");
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file,
                                               std::string_view contents)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return error.message();
    }
    auto temporary = file;
    temporary += ".XXXXXX";
    std::string pattern = temporary.string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::optional<std::string> failure;
    for (std::string_view left = contents; !left.empty() && !failure;) {
        const ssize_t written = write(fd, left.data(), left.size());
        if (written > 0) {
            left.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0 || errno != EINTR) {
            failure = std::strerror(written == 0 ? EIO : errno);
        }
    }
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
        unlink(pattern.c_str());
    }
    return failure;
}

} // namespace qm::browser_files
