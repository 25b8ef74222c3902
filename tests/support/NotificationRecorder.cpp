/*
 * Subscribes to each named notification on the default centre and keeps the observations for the
 * recorder's life. Each handler appends a copy of the notification under the mutex, noting whether
 * it ran on the main thread. Every reader works on a snapshot taken through posted().
 */
#include "support/NotificationRecorder.h"

#include "platform/MainQueue.h"

namespace qmtest {

NotificationRecorder::NotificationRecorder(const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        m_observations.push_back(platform::defaultCenter().addObserver(
            name, nullptr, [this](const platform::Notification& notification) {
                std::lock_guard lock(m_mutex);
                m_posted.push_back({notification.name, notification.object, notification.userInfo,
                                    platform::MainQueue::isMainThread()});
            }));
    }
}

std::vector<NotificationRecorder::Posted> NotificationRecorder::posted() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers read it without holding the lock while handlers keep appending.
    return m_posted;
}

std::vector<std::string> NotificationRecorder::names() const
{
    std::vector<std::string> names;
    for (const auto& posted : posted()) {
        names.push_back(posted.name);
    }
    return names;
}

std::size_t NotificationRecorder::count(const std::string& name) const
{
    std::size_t count = 0;
    for (const auto& posted : posted()) {
        count += posted.name == name ? 1 : 0;
    }
    return count;
}

std::optional<NotificationRecorder::Posted>
NotificationRecorder::last(const std::string& name) const
{
    std::optional<Posted> found;
    // Scans to the end, so the latest match wins; entries of the temporary snapshot are moved
    // from.
    for (auto& posted : posted()) {
        if (posted.name == name) {
            found = std::move(posted);
        }
    }
    return found;
}

bool NotificationRecorder::waitForCount(const std::string& name, std::size_t count) const
{
    constexpr double kPatienceSeconds = 60;
    // Pumps the main queue so notifications delivered through it arrive while waiting; each check
    // takes the lock anew through count().
    return platform::mainQueue().pumpUntil([&] { return this->count(name) >= count; },
                                           kPatienceSeconds);
}

} // namespace qmtest
