/*
 * Derives the program's file locations from the environment: the data root R, the containers and
 * group containers under it, and the folders for sockets. Runtime and socket folders are made
 * private through the private-files helpers. A refusal is logged, and the path is still returned.
 * homeTag gives a stable name per home for when a socket path under the preferred folder would be
 * too long.
 */
#include "platform/Paths.h"

#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/UnixSocketAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path homeDirectory()
{
    // HOME wins, then the password database entry for the real user, then the root folder, so a
    // path always comes back.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path xdgDataHome()
{
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        return dataHome;
    }
    return homeDirectory() / ".local" / "share";
}

} // namespace

std::filesystem::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path dataRoot()
{
    auto home = environmentPath("QUILLMERE_HOME");
    return home.empty() ? xdgDataHome() / "quillmere" : home;
}

std::filesystem::path containerRoot(std::string_view bundleIdentifier)
{
    return dataRoot() / "containers" / std::string(bundleIdentifier);
}

std::filesystem::path containerDirectory(std::string_view bundleIdentifier,
                                         StandardDirectory directory)
{
    const auto container = containerRoot(bundleIdentifier);
    switch (directory) {
    case StandardDirectory::documents:
        return container / "Documents";
    case StandardDirectory::caches:
        return container / "Library" / "Caches";
    case StandardDirectory::applicationSupport:
        return container / "Library" / "Application Support";
    }
    // Reached only for a value outside the enumerators; it gives the container itself.
    return container;
}

std::optional<std::filesystem::path> groupContainer(std::string_view groupIdentifier)
{
    // Only the identifier the build names has a group container; any other gets nothing.
    if (groupIdentifier != build_info::kGroupIdentifier) {
        return std::nullopt;
    }
    return dataRoot() / "groups" / std::string(groupIdentifier);
}

std::filesystem::path runtimeDirectory()
{
    // An explicit home keeps its sockets to itself, so installations (and test
    // processes) with different homes never reach each other.
    const auto runtime = environmentPath("XDG_RUNTIME_DIR");
    // With an explicit home, or without XDG_RUNTIME_DIR, sockets go to R/run, prepared folder by
    // folder from R down; otherwise only the runtime subfolder is made private. Either way a
    // refusal is only logged.
    const bool useRuntime = environmentPath("QUILLMERE_HOME").empty() && !runtime.empty();
    const auto directory = useRuntime ? runtime / "quillmere" : dataRoot() / "run";
    const auto refusal =
        useRuntime ? preparePrivateFolder(directory) : prepareHomeFolder(directory);
    if (refusal) {
        generalLog().error("The runtime folder " + directory.string() +
                           " is refused: " + refusal->reason);
    }
    return directory;
}

std::filesystem::path socketDirectory(const std::filesystem::path& preferred)
{
    // The longest name of a socket of the programs ("dn-<pid>-<8 digits>.sock").
    const std::string longestName(40, 'x');
    // A 40-character name stands for the longest socket file name, so if it fits under `preferred`
    // every socket name does.
    if (unixSocketAddress(preferred / longestName)) {
        return preferred;
    }
    const auto tag = homeTag();
    // The short folder is chosen for tag/name, so the tagged subfolder is known to fit before it
    // is made.
    const auto folder = shortSocketFolder(std::filesystem::path(tag) / longestName);
    if (!folder) {
        return preferred;
    }
    if (const auto refusal = preparePrivateFolder(*folder / tag)) {
        generalLog().error("The socket folder " + (*folder / tag).string() +
                           " is refused: " + refusal->reason);
        return preferred;
    }
    return *folder / tag;
}

std::optional<std::filesystem::path> shortSocketFolder(const std::filesystem::path& name)
{
    const auto runtime = environmentPath("XDG_RUNTIME_DIR");
    // An unset runtime variable yields an empty candidate, which the loop skips; the /tmp
    // candidate is named after the effective user id.
    for (const auto& folder :
         {runtime.empty() ? runtime : runtime / "quillmere",
          std::filesystem::path("/tmp") / ("quillmere-" + std::to_string(::geteuid()))}) {
        if (folder.empty() || !unixSocketAddress(folder / name)) {
            continue;
        }
        if (const auto refusal = preparePrivateFolder(folder)) {
            generalLog().error("The socket folder " + folder.string() +
                               " is refused: " + refusal->reason);
            continue;
        }
        return folder;
    }
    return std::nullopt;
}

std::string homeTag(const std::filesystem::path& home)
{
    std::error_code error;
    // lexically_normal makes spellings such as a/./b and a/b give one tag; symbolic links are not
    // resolved, so two paths to one folder give two tags.
    const auto absolute = std::filesystem::absolute(home, error).lexically_normal();
    // The 64-bit FNV-1a offset basis and prime: each byte is XORed in, then the hash is
    // multiplied.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : absolute.native()) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    char tag[17];
    // %016llx zero-pads to exactly 16 digits, and the 17-byte buffer holds them plus the
    // terminating zero.
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

std::optional<PrivacyRefusal> prepareHomeFolder(const std::filesystem::path& folder)
{
    return preparePrivateFolders(dataRoot(), folder);
}

std::optional<PrivacyRefusal> makeHomePrivate()
{
    const auto root = dataRoot();
    // The folders above R are checked first; R's tree is touched only when they pass.
    if (auto refused = checkParentFolders(root)) {
        return refused;
    }
    return makeTreePrivate(root);
}

std::filesystem::path browserDirectory()
{
    return dataRoot() / "browser";
}

std::filesystem::path cloudDirectory()
{
    auto cloud = environmentPath("QUILLMERE_CLOUD_DIR");
    // Not under R: an explicit home does not move the cloud folder.
    return cloud.empty() ? xdgDataHome() / "quillmere-cloud" : cloud;
}

bool isSafeIdentifier(std::string_view identifier)
{
    if (identifier.empty()) {
        return false;
    }
    // Only ASCII letters, digits, underscore and hyphen pass, so ".", "..", slashes and any
    // non-ASCII byte are refused.
    for (char c : identifier) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace platform
