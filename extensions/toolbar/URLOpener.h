#pragma once

#include "platform/URLOpener.h"

#include <memory>

namespace qm {

// Where the extension's URL commands go, from any thread: the desktop's
// workspace (the running main application, or the program started with the
// URL), or a recorder in tests. A URL that was not opened is logged.
std::shared_ptr<platform::URLOpener> workspaceURLOpener();

} // namespace qm
