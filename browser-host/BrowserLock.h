#pragma once

#include <filesystem>

namespace qm {

// An exclusive flock on the browser's lock file, held for the object's
// lifetime; waits while another browser process holds it.
class BrowserLock {
public:
    explicit BrowserLock(const std::filesystem::path& file);
    ~BrowserLock();
    BrowserLock(const BrowserLock&) = delete;
    BrowserLock& operator=(const BrowserLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace qm
