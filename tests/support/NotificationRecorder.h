#pragma once

#include "platform/NotificationCenter.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmtest {

// Records the notifications of the given names on the default centre, in
// the order they were posted.
class NotificationRecorder {
public:
    struct Posted {
        std::string name;
        platform::NotificationSender object = nullptr;
        platform::NotificationUserInfo userInfo;
        bool onMainThread = false;
    };

    explicit NotificationRecorder(const std::vector<std::string>& names);

    std::vector<Posted> posted() const;
    // The names posted, in order.
    std::vector<std::string> names() const;
    std::size_t count(const std::string& name) const;
    // The last one of the name; none when there was none.
    std::optional<Posted> last(const std::string& name) const;
    // Runs the main queue until count(name) reaches `count`, at most a
    // minute; whether it did.
    bool waitForCount(const std::string& name, std::size_t count) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qmtest
