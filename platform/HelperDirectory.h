#pragma once

#include <filesystem>

namespace platform {

// The folder of the bundle's helper executables (libexec/quillmere):
// $QUILLMERE_LIBEXEC when set, else the running program's own folder when it
// is a libexec/quillmere folder, else <folder of the program>/../libexec/quillmere.
std::filesystem::path helperExecutableDirectory();

} // namespace platform
