#include "platform/Sanitizers.h"

// The host's own code runs on one thread; every other thread belongs to GLib
// and WebKit, whose libraries are not built with ThreadSanitizer, so what it
// would report about them is noise.
#if defined(QM_THREAD_SANITIZER)
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime calls it by name
extern "C" const char* __tsan_default_options()
{
    return "report_bugs=0";
}
#endif

// Under AddressSanitizer the window's system libraries keep caches that they
// never free before exit; those, and only those, are not our leaks.
#if defined(QM_LEAK_SANITIZER)
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime calls it by name
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-6.0.so\n"
           "leak:_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n";
}
#endif
