#pragma once

#include "platform/PrivateFiles.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The path an environment variable holds; the empty path when it is unset or
// empty.
std::filesystem::path environmentPath(const char* name);

// Where files live. Root R is $QUILLMERE_HOME, else
// ${XDG_DATA_HOME:-~/.local/share}/quillmere. Nothing is created here unless
// the function says so.
std::filesystem::path dataRoot();

// A program's own container: R/containers/<bundle identifier>.
std::filesystem::path containerRoot(std::string_view bundleIdentifier);

// The standard directories of a program's own container:
// R/containers/<bundle identifier>/{Documents, Library/Caches, Library/Application Support}.
enum class StandardDirectory { documents, caches, applicationSupport };
std::filesystem::path containerDirectory(std::string_view bundleIdentifier,
                                         StandardDirectory directory);

// R/groups/<group identifier>, only for the application groups the programs
// belong to; any other identifier has no container.
std::optional<std::filesystem::path> groupContainer(std::string_view groupIdentifier);

// Sockets: R/run when QUILLMERE_HOME is set, else $XDG_RUNTIME_DIR/quillmere
// (R/run without it); made private (mode 0700; a refusal is logged).
std::filesystem::path runtimeDirectory();

// Where a home's sockets go: `preferred` (the runtime folder by default)
// when the longest socket name fits a socket's address there; else, for a
// long home, a folder named after the home (homeTag) in the user's first
// short private folder that takes it (shortSocketFolder), made private,
// which goes with the home's last socket (platform/SocketFolder.h); else
// `preferred`.
std::filesystem::path socketDirectory(const std::filesystem::path& preferred = runtimeDirectory());
// The first of the user's short private folders, $XDG_RUNTIME_DIR/quillmere
// and /tmp/quillmere-<uid>, where `name` (a file name, or a relative path)
// fits a socket's address, made private; a refused folder is logged and
// passed over. None when none takes it.
std::optional<std::filesystem::path> shortSocketFolder(const std::filesystem::path& name);
// A name for the home, the same in every process: FNV-1a of its absolute
// path, 16 hexadecimal digits.
std::string homeTag(const std::filesystem::path& home = dataRoot());

// Makes a folder of the home ready for private files: every folder from R
// down to it made with mode 0700 when missing, else checked and set to 0700
// (platform::preparePrivateFolders). The refusal names the folder refused;
// when it is unsafe nothing may be written there.
std::optional<PrivacyRefusal> prepareHomeFolder(const std::filesystem::path& folder);

// At a program's start: the folders that hold R checked
// (platform::checkParentFolders), then R and everything in it checked and
// tightened (platform::makeTreePrivate), R made when missing. The refusal
// names the first item refused.
std::optional<PrivacyRefusal> makeHomePrivate();

// State of the browser stand-in: R/browser.
std::filesystem::path browserDirectory();

// The cloud stand-in's shared folder: $QUILLMERE_CLOUD_DIR, else
// ${XDG_DATA_HOME:-~/.local/share}/quillmere-cloud.
std::filesystem::path cloudDirectory();

// Identifiers from outside (sync, import, pasteboard) may become part of a
// file name only when they are made of [A-Za-z0-9_-] and not empty.
bool isSafeIdentifier(std::string_view identifier);

} // namespace platform
