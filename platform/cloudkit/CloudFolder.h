#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::ck {

// Makes the cloud folder ready for the store: made with mode 0700 when
// missing, else set to 0700. A symbolic link, something other than a
// folder, or a folder of another user is refused: the reason.
std::optional<std::string> prepareCloudFolder(const std::filesystem::path& folder);

// The store file, when it exists: a symbolic link, something other than a
// regular file, or a file of another user is refused (the reason); else its
// mode is set to 0600.
std::optional<std::string> prepareStoreFile(const std::filesystem::path& file);

} // namespace platform::ck
