/*
 * Finds the helper folder from the environment override, or else from the running executable's
 * path read through /proc/self/exe.
 */
#include "platform/HelperDirectory.h"

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path helperExecutableDirectory() {
    if (const char* overridden = std::getenv("QUILLMERE_LIBEXEC"); overridden && *overridden) {
        return overridden;
    }
    std::error_code error;
    const auto programDirectory =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (programDirectory.filename() == "quillmere" &&
        programDirectory.parent_path().filename() == "libexec") {
        return programDirectory;
    }
    // For example, /usr/bin/app gives /usr/bin/../libexec/quillmere, which is normalized to
    // /usr/libexec/quillmere.
    return (programDirectory / ".." / "libexec" / "quillmere").lexically_normal();
}

} // namespace platform
