#pragma once

#include "platform/URLOpener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qmtest {

// Records the URLs opened, from any thread, and answers each at once: opened,
// unless told that opening fails.
class RecordingURLOpener final : public platform::URLOpener {
public:
    void openURL(const std::string& url, OpenedHandler opened) override;
    std::vector<std::string> urls() const;
    void setOpeningFails(bool fails) { m_fails = fails; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_urls;
    std::atomic<bool> m_fails = false;
};

} // namespace qmtest
