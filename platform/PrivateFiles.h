#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Folders and files that only their owner can reach: folders 0700, files
// 0600, from their creation on. A place another user could have changed
// (a symbolic link, another user's, a folder others can write to) is
// refused rather than used: whatever it holds or points to may be theirs.
// The functions that walk several items put the refused one's path before
// the reason.

// Why a place cannot hold private files.
struct PrivacyRefusal {
    // Another user may have changed it (a symbolic link, theirs, a folder
    // the group or others can write to): nothing may be used there.
    // Otherwise it is only not of its kind, or could not be made or set.
    bool unsafe = false;
    std::string reason; // in words: "it is a symbolic link"
};

// Makes the missing folders of the path, each with mode 0700; existing ones
// are left as they are. Whether the folder is there afterwards.
bool createPrivateFolders(const std::filesystem::path& folder);

// Makes the folder ready for private files: made with mode 0700 (its
// missing parents too) when missing, else checked and set to 0700. A
// symbolic link, something other than a folder, another user's folder or
// one that the group or others can write to is refused.
std::optional<PrivacyRefusal> preparePrivateFolder(const std::filesystem::path& folder);

// preparePrivateFolder() for every folder from `root` down to `folder`
// (which lies inside `root`, or is it): "<folder>: <reason>" for the first
// one refused. The parents of `root` are only made when missing.
std::optional<PrivacyRefusal> preparePrivateFolders(const std::filesystem::path& root,
                                                    const std::filesystem::path& folder);

// The file, when it exists: a symbolic link, something other than a regular
// file, or another user's file is refused; else its mode is set to 0600.
std::optional<PrivacyRefusal> preparePrivateFile(const std::filesystem::path& file);

// Checks the folders that hold `folder`, from its parent up to "/" (links
// resolved): one that another user than root owns, or that the group or
// others can write to without the sticky bit, lets them put a folder of
// their own in its place, and is refused ("<parent>: <reason>"); so is a
// link on the way that another user than root owns. Missing parents pass
// (they are made private).
std::optional<PrivacyRefusal> checkParentFolders(const std::filesystem::path& folder);

// Checks and tightens everything under `root` (itself included): folders as
// preparePrivateFolder(), every other item as preparePrivateFile() but for
// its kind, so that sockets and locks are tightened too. "<path>: <reason>"
// for the first item refused; what came before it is already tightened.
std::optional<PrivacyRefusal> makeTreePrivate(const std::filesystem::path& root);

} // namespace platform
