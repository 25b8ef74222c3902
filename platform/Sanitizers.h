#pragma once

// Which sanitizer this file is built with, as both compilers tell it: GCC
// defines __SANITIZE_*__, Clang answers __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QM_THREAD_SANITIZER 1
#endif
#endif

// LeakSanitizer runs with AddressSanitizer, or by itself.
#if defined(QM_ADDRESS_SANITIZER)
#define QM_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define QM_LEAK_SANITIZER 1
#endif
#endif
