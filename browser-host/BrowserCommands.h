#pragma once

#include "browser-host/HostFailure.h"
#include "platform/safari/ToolbarProtocol.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

namespace qm {

// The commands of quillmere-browser-host (see platform/safari/BrowserHostProtocol.h).
// Each writes its answer to out and returns the exit status.

// The error line of a failure; 1.
int answer(std::ostream& out, const HostFailure& failure);

int compileCommand(const std::filesystem::path& file, std::ostream& out);
// Each rule of the list compiled alone, in one store: one line a rule.
int checkCommand(const std::filesystem::path& file, std::ostream& out);
int reloadContentBlockerCommand(std::string_view identifier, std::ostream& out);
int contentBlockerStateCommand(std::string_view identifier, std::ostream& out);
int extensionStateCommand(std::string_view identifier, std::ostream& out);
int setEnabledCommand(std::string_view identifier, bool enabled, std::ostream& out);
// The extension's settings window until it is closed, centred on the
// rectangle when one is given; an unknown identifier is answered with an
// error line and 1, and so is a missing display (1).
int showPreferencesCommand(std::string_view identifier,
                           const std::optional<platform::toolbar_protocol::Rectangle>& centredOn,
                           std::ostream& out);
// Writes the applied rule list itself; a missing one is reported on err.
int appliedListCommand(std::string_view identifier, std::ostream& out, std::ostream& err);

} // namespace qm
