#pragma once

#include <string>
#include <vector>

namespace qm {

// browse [--proxy URL] [URL]: the browser window, until it is closed.
// Exits 1 without a display, 64 for bad arguments.
int browseCommand(const std::vector<std::string>& arguments);

} // namespace qm
