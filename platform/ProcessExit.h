#pragma once

#include <filesystem>

namespace platform {

// A socket of this process's own that endProcess() removes (removeSocket(),
// a long home's socket folder with its last socket), so that ending the
// process leaves none behind; forgotten once its owner removed it. Any thread.
void removeAtProcessEnd(const std::filesystem::path& file);
void forgetAtProcessEnd(const std::filesystem::path& file);

// Ends the process at once with the status, once the program has finished
// what it must (the state saved): the files to remove at its end are
// removed, the standard streams are flushed, work
// still running on other threads ends with the process, and process-wide
// objects are not destroyed, so no late work can meet a destroyed one. In
// builds with LeakSanitizer its check runs first, as at an ordinary exit.
[[noreturn]] void endProcess(int status);

} // namespace platform
