#pragma once

#include "browser-host/HostFailure.h"

#include <optional>
#include <string_view>

namespace qm {

// Reloads a content blocker: asks its extension for a rule list, compiles it
// with WebKit and keeps it as the applied list when it compiles (the applied
// list stays as it was otherwise). Reloads of all browser processes run one
// at a time. None on success.
std::optional<HostFailure> reloadContentBlocker(std::string_view identifier);

} // namespace qm
