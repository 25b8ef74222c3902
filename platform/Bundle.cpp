/*
 * Finds where the installed tree's helpers, resources and application executable are. Environment
 * overrides come first, else the path is worked out from the running executable's folder, always
 * through libexecDirectoryFor(). The running program's identifier is shared state, a mutex-guarded
 * function-local static that the container lookups read.
 */
#include "platform/Bundle.h"

#include <mutex>
#include <system_error>

namespace platform {
namespace {

struct RunningIdentifier {
    std::mutex mutex;
    std::string value{Bundle::kMainIdentifier};
};

RunningIdentifier& runningIdentifier()
{
    // A function-local static is initialized once, on first use; it starts as the main
    // application's identifier.
    static RunningIdentifier identifier;
    return identifier;
}

} // namespace

std::filesystem::path Bundle::resourceDirectory()
{
    auto resources = environmentPath("QUILLMERE_RESOURCES");
    if (!resources.empty()) {
        return resources;
    }
    return resourceDirectoryFor(executableDirectory());
}

std::filesystem::path Bundle::resourceDirectoryFor(const std::filesystem::path& executableDirectory)
{
    // Two parents of libexec/quillmere give the tree root. For example, /usr/bin gives
    // /usr/libexec/quillmere, whose root /usr yields /usr/share/quillmere/resources.
    const auto root = libexecDirectoryFor(executableDirectory).parent_path().parent_path();
    return root / "share" / "quillmere" / "resources";
}

std::filesystem::path Bundle::libexecDirectory()
{
    auto libexec = environmentPath("QUILLMERE_LIBEXEC");
    return libexec.empty() ? libexecDirectoryFor(executableDirectory()) : libexec;
}

std::filesystem::path Bundle::helperExecutable(std::string_view name)
{
    return libexecDirectory() / std::string(name);
}

std::filesystem::path Bundle::applicationExecutable()
{
    const auto root = libexecDirectory().lexically_normal().parent_path().parent_path();
    return root / "bin" / "Quillmere";
}

std::filesystem::path Bundle::libexecDirectoryFor(const std::filesystem::path& executableDirectory)
{
    auto directory = executableDirectory.lexically_normal();
    // lexically_normal() keeps a trailing separator, which leaves an empty filename.
    if (directory.filename().empty()) {
        directory = directory.parent_path(); // a trailing separator
    }
    const bool inLibexec =
        directory.filename() == "quillmere" && directory.parent_path().filename() == "libexec";
    if (inLibexec) {
        return directory;
    }
    // For example, /opt/q/bin becomes /opt/q/libexec/quillmere.
    return (directory / ".." / "libexec" / "quillmere").lexically_normal();
}

std::filesystem::path Bundle::executableDirectory()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // On failure the path is empty, and libexecDirectoryFor() then gives the relative path
    // ../libexec/quillmere.
    return error ? std::filesystem::path() : executable.parent_path();
}

std::string Bundle::identifier()
{
    auto& running = runningIdentifier();
    std::lock_guard lock(running.mutex);
    // The copy is made under the lock, so it never sees a half-written value.
    return running.value;
}

void Bundle::setIdentifier(std::string_view identifier)
{
    auto& running = runningIdentifier();
    std::lock_guard lock(running.mutex);
    running.value = identifier;
}

std::filesystem::path Bundle::containerDirectory(StandardDirectory directory)
{
    // Uses whichever identifier is set at the time of the call.
    return platform::containerDirectory(identifier(), directory);
}

std::optional<std::string> Bundle::infoDictionaryValue(std::string_view key)
{
    if (key == "CFBundleShortVersionString") {
        return build_info::kShortVersion;
    }
    if (key == "CFBundleVersion") {
        return build_info::kBuildVersion;
    }
    return std::nullopt;
}

} // namespace platform
