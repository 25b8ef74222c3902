#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace qm {

// The commands of quillmere-browser-host (see platform/safari/BrowserHostProtocol.h).
// Each writes its answer to out and returns the exit status.

int compileCommand(const std::filesystem::path& file, std::ostream& out);
int reloadContentBlockerCommand(std::string_view identifier, std::ostream& out);
int contentBlockerStateCommand(std::string_view identifier, std::ostream& out);
int extensionStateCommand(std::string_view identifier, std::ostream& out);
int setEnabledCommand(std::string_view identifier, bool enabled, std::ostream& out);
// Writes the applied rule list itself; a missing one is reported on err.
int appliedListCommand(std::string_view identifier, std::ostream& out, std::ostream& err);

} // namespace qm
