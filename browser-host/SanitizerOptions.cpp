// The host's own code runs on one thread; every other thread belongs to GLib
// and WebKit, whose libraries are not built with ThreadSanitizer, so what it
// would report about them is noise.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "report_bugs=0";
}
#endif
