#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace qm {

// How the names of the control sockets begin: a browser window's, a
// preferences window's; the process's id follows.
inline constexpr std::string_view kWindowSocketPrefix = "window-";
inline constexpr std::string_view kPreferencesSocketPrefix = "preferences-";

// Where the control sockets are: R/browser, or the home's short socket
// folder when R/browser is too long for a socket's address.
std::filesystem::path controlSocketDirectory();
// Where a browser window of this process listens: window-<pid>.sock there.
std::filesystem::path windowControlSocket(int pid);

// Tells every open browser window to apply the stored content blockers and
// extension states again, and waits until each has answered that it did,
// at most the limit in all. Windows that are gone are skipped and their
// socket files removed. Returns how many windows answered.
int tellWindowsToApply(std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace qm
