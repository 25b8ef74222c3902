/*
 * Lowers this process's soft file size limit while the object lives, then restores the previous
 * limit and the previous SIGXFSZ handler.
 */
#include "support/ScopedFileSizeLimit.h"

#include <csignal>
#include <stdexcept>

namespace qmtest {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) {
        throw std::runtime_error("cannot read the file size limit");
    }
    // SIGXFSZ is ignored before the limit drops, so a write past the limit fails with EFBIG
    // instead of killing the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("cannot set the file size limit");
    }
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace qmtest
