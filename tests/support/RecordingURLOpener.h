#pragma once

#include "app/core/URLOpener.h"

#include <mutex>
#include <string>
#include <vector>

namespace qmtest {

// Records the URLs opened, from any thread.
class RecordingURLOpener final : public qm::URLOpener {
public:
    void openURL(const std::string& url) override;
    std::vector<std::string> urls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_urls;
};

} // namespace qmtest
