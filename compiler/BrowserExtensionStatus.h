#pragma once

#include <atomic>
#include <memory>
#include <string_view>

namespace qm {

// The browser's last answers about the content blocker and the toolbar
// extension: both count as enabled until it has answered. Answers arrive on
// the browser's threads, also after the status is gone; each flag is written
// only when it changes.
class BrowserExtensionStatus {
public:
    // After every answer about the content blocker, on the answering thread.
    static constexpr std::string_view kBlockerStatusNotification = "blockerStatus";
    // When an answer changed a flag, on the main queue.
    static constexpr std::string_view kStatusUpdateNotification = "statusUpdate";

    // The notifications name `sender` as their object.
    explicit BrowserExtensionStatus(const void* sender);

    // Asks the browser about the content blocker (where the platform offers
    // its manager) and the toolbar extension; returns at once. An answer
    // without a state counts as not enabled.
    void update();

    bool blockerEnabled() const { return m_answers->blockerEnabled; }
    void setBlockerEnabled(bool enabled) { m_answers->blockerEnabled = enabled; }
    bool extensionEnabled() const { return m_answers->extensionEnabled; }
    void setExtensionEnabled(bool enabled) { m_answers->extensionEnabled = enabled; }

private:
    struct Answers {
        std::atomic<bool> blockerEnabled = true;
        std::atomic<bool> extensionEnabled = true;
    };

    const void* const m_sender;
    // Shared with the browser's answers, which may come late.
    const std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
};

} // namespace qm
