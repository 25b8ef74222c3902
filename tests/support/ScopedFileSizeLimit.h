#pragma once

#include <sys/resource.h>

namespace qmtest {

// A full device: files of this process cannot grow beyond `bytes` while the
// object lives (writes past it fail with EFBIG; SIGXFSZ is ignored).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace qmtest
