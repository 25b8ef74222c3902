#include "platform/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QM_LEAK_CHECK 1
#endif
#endif

#if defined(QM_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

void endProcess(int status)
{
    std::fflush(nullptr);
#if defined(QM_LEAK_CHECK)
    __lsan_do_leak_check();
#endif
    std::quick_exit(status);
}

} // namespace platform

#undef QM_LEAK_CHECK
