#pragma once

#include <chrono>
#include <filesystem>

namespace qm {

// Where a browser window of this process listens: R/browser/window-<pid>.sock.
std::filesystem::path windowControlSocket(int pid);

// Tells every open browser window to apply the stored content blockers and
// extension states again, and waits until each has answered that it did,
// at most the limit in all. Windows that are gone are skipped and their
// socket files removed. Returns how many windows answered.
int tellWindowsToApply(std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace qm
