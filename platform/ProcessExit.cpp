/*
 * Keeps a set of paths, guarded by a mutex, that endProcess() removes before the process ends.
 * Owners register their files with removeAtProcessEnd() and drop them with forgetAtProcessEnd();
 * endProcess() removes what is left, flushes output and ends through quick_exit, so static
 * destructors and atexit handlers do not run.
 */
#include "platform/ProcessExit.h"

#include "platform/NoDestructor.h"
#include "platform/Sanitizers.h"
#include "platform/SocketFolder.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#if defined(QM_LEAK_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

struct FilesToRemove {
    std::mutex mutex;
    std::set<std::filesystem::path> files;
};

FilesToRemove& filesToRemove()
{
    // Never destroyed: owners forget their files up to the process's end.
    static NoDestructor<FilesToRemove> files;
    return files.get();
}

} // namespace

void removeAtProcessEnd(const std::filesystem::path& file)
{
    auto& registry = filesToRemove();
    std::lock_guard lock(registry.mutex);
    // A set: a path added twice is stored once, and one forget removes it.
    registry.files.insert(file);
}

void forgetAtProcessEnd(const std::filesystem::path& file)
{
    auto& registry = filesToRemove();
    std::lock_guard lock(registry.mutex);
    registry.files.erase(file);
}

void endProcess(int status)
{
    {
        auto& registry = filesToRemove();
        std::lock_guard lock(registry.mutex);
        for (const auto& file : registry.files) {
            // The lock is held while the files are removed, so no file can be registered or
            // forgotten during the removal.
            removeSocket(file);
        }
    }
    // quick_exit does not flush stdio buffers, so every output stream is flushed here.
    std::fflush(nullptr);
#if defined(QM_LEAK_SANITIZER)
    // quick_exit skips atexit handlers, so the leak check is requested explicitly.
    __lsan_do_leak_check();
#endif
    std::quick_exit(status);
}

} // namespace platform

#undef QM_LEAK_CHECK
