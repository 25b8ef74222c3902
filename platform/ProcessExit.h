#pragma once

namespace platform {

// Ends the process at once with the status, once the program has finished
// what it must (the state saved): the standard streams are flushed, work
// still running on other threads ends with the process, and process-wide
// objects are not destroyed, so no late work can meet a destroyed one. In
// builds with LeakSanitizer its check runs first, as at an ordinary exit.
[[noreturn]] void endProcess(int status);

} // namespace platform
